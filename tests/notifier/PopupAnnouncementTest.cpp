/*
 * Checks when a popup's words are spoken to a screen reader, without any window or message queue.
 * Each case is a script of events fed in order to one PopupAnnouncement, and the test compares two
 * answers with the script: whether a placement asks for a message to be posted, and which words
 * that message speaks when it arrives. Because the script decides when the message arrives, it can
 * come late, after a hide or after a newer show.
 */
#include "notifier/PopupAnnouncement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kOff = "Camera off";
constexpr const char* kOn = "Camera on";

// One event and what it must give: a placement whether it posts, a message
// the words it speaks (null: none).
struct Step {
    // Show and ShowNoReader differ only in the reader flag passed on. PostFails belongs after a
    // placement that asked for a post, as it reports that request as failed.
    enum Kind { Show, ShowNoReader, Place, PostFails, Message, Hide } kind;
    const char* words = nullptr;  // Show: the show's words; Message: the words spoken
    bool posts = false;           // Place
};

Step ShowWith(const char* words)
{
    return {Step::Show, words};
}
Step ShowWithoutReader(const char* words)
{
    return {Step::ShowNoReader, words};
}
// `posts` is the expected answer, not an input: true where this placement must ask for a message.
Step Place(bool posts)
{
    return {Step::Place, nullptr, posts};
}
// The message the last placement asked for could not be posted.
Step PostFails()
{
    return {Step::PostFails};
}
// Null means that the message arrives but must speak nothing.
Step Speaks(const char* words)
{
    return {Step::Message, words};
}
Step Hide()
{
    return {Step::Hide};
}

struct Case {
    // Shown in the trace of a failure, so it should tell the case apart from the others.
    const char* what;
    std::vector<Step> steps;
};

TEST(PopupAnnouncementTest, EachShowIsSpokenOnceAfterItsPlacementWithTheNewestWords)
{
    // Order within a script is the point of each case. In the one-press case, the show leaves
    // words waiting, the first placement asks for a post, and the second does not, since a message
    // is already on its way. The message then speaks "Camera off", and a further placement and
    // message find nothing left. Where a second press is placed before the first's message
    // arrives, that placement expects false, because the message under way will carry the new
    // words.
    const Case cases[] = {
        {"no screen reader: nothing waits, no placement posts",
         {ShowWithoutReader(kOff), Place(false), Place(false), Speaks(nullptr)}},
        {"one press: the first placement posts once, the message speaks",
         {ShowWith(kOff), Place(true), Place(false), Speaks(kOff), Place(false), Speaks(nullptr)}},
        {"a show without words (no popup state) says nothing", {ShowWith(nullptr), Place(false), Speaks(nullptr)}},
        {"a second press before the first is placed: only the second is spoken",
         {ShowWith(kOff), Hide(), ShowWith(kOn), Place(true), Speaks(kOn), Speaks(nullptr)}},
        {"a second press while the first's message is on its way and before its placement: the old message "
         "speaks nothing, the new placement posts again",
         {ShowWith(kOff), Place(true), Hide(), ShowWith(kOn), Speaks(nullptr), Place(true), Speaks(kOn)}},
        {"a second press placed while the first's message is still on its way: that message speaks the new words",
         {ShowWith(kOff), Place(true), Hide(), ShowWith(kOn), Place(false), Speaks(kOn), Place(false),
          Speaks(nullptr)}},
        {"hidden before the message: nothing is spoken on the hide or after",
         {ShowWith(kOff), Place(true), Hide(), Speaks(nullptr), Place(false)}},
        {"the reader stops between presses: the second press says nothing",
         {ShowWith(kOff), Place(true), Speaks(kOff), Hide(), ShowWithoutReader(kOn), Place(false), Speaks(nullptr)}},
        {"a post that failed: the next tick's placement posts again and its message speaks",
         {ShowWith(kOff), Place(true), PostFails(), Place(true), Speaks(kOff), Place(false)}},
        {"a post that failed, then hidden: the next press is spoken",
         {ShowWith(kOff), Place(true), PostFails(), Hide(), ShowWith(kOn), Place(true), Speaks(kOn), Speaks(nullptr)}},
        {"two whole presses, each spoken once",
         {ShowWith(kOff), Place(true), Speaks(kOff), Hide(), ShowWith(kOn), Place(true), Speaks(kOn)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so words or a pending post can't leak from one script into
        // the next.
        PopupAnnouncement a;
        int index = 0;
        for (const Step& step : c.steps) {
            // Steps are numbered from 0 in the failure trace, matching their position in the
            // case's list.
            SCOPED_TRACE("step " + std::to_string(index++));
            switch (step.kind) {
            case Step::Show: OnAnnouncedShow(a, step.words, true); break;
            case Step::ShowNoReader: OnAnnouncedShow(a, step.words, false); break;
            case Step::Place: EXPECT_EQ(OnAnnouncedPlace(a), step.posts); break;
            case Step::PostFails: OnAnnouncePostFailed(a); break;
            case Step::Hide: OnAnnouncedHide(a); break;
            case Step::Message: {
                const char* spoken = OnAnnounceMessage(a);
                if (step.words) {
                    // A fatal check, because building a std::string from null below is undefined.
                    // It ends the whole test, so later cases don't run.
                    ASSERT_NE(spoken, nullptr);
                    // Made a string so that the text is compared and not the two pointers.
                    EXPECT_EQ(std::string(spoken), step.words);
                } else {
                    EXPECT_EQ(spoken, nullptr) << spoken;
                }
                break;
            }
            }
        }
    }
}

}  // namespace
