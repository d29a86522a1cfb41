#pragma once
// What a screen reader is told of a popup show, without a window system.
// The words of a show wait until the popup has first been placed on the
// screen; that placement asks for one private message of the popup to
// itself, and the message speaks whatever is waiting when it comes. So a
// newer show's words replace older ones not yet spoken, each show is spoken
// at most once, and nothing is said without a screen reader or on a hide.

struct PopupAnnouncement {
    const char* m_words = nullptr;  // waiting to be spoken; null: nothing
    bool m_placed = false;          // the show that left m_words has been placed
    bool m_posted = false;          // a message is on its way
};

// A show with these words (null: nothing to say). screenReader: one says it
// runs; without one nothing waits, so nothing further happens for this show.
void OnAnnouncedShow(PopupAnnouncement& a, const char* words, bool screenReader);
// The popup was placed. True: post the message now.
bool OnAnnouncedPlace(PopupAnnouncement& a);
// The message asked for by the placement could not be posted.
void OnAnnouncePostFailed(PopupAnnouncement& a);
// The message came. The words to speak now, or null.
const char* OnAnnounceMessage(PopupAnnouncement& a);
// The popup was hidden: words not yet spoken are dropped.
void OnAnnouncedHide(PopupAnnouncement& a);
