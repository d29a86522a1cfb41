#include "notifier/PopupAnnouncement.h"

void OnAnnouncedShow(PopupAnnouncement& a, const char* words, bool screenReader)
{
    a.m_words = screenReader ? words : nullptr;
    a.m_placed = false;
}

bool OnAnnouncedPlace(PopupAnnouncement& a)
{
    // Every slide tick places the popup: once the words are spoken, or when
    // there were none, a tick costs nothing here.
    if (!a.m_words) return false;
    a.m_placed = true;
    if (a.m_posted) return false;
    a.m_posted = true;
    return true;
}

void OnAnnouncePostFailed(PopupAnnouncement& a)
{
    // No message is on its way: a mark left set would keep every later
    // placement from posting, and no show of the run would be spoken again.
    // The words stay, so the next slide tick asks once more.
    a.m_posted = false;
}

const char* OnAnnounceMessage(PopupAnnouncement& a)
{
    a.m_posted = false;
    // A message posted for an earlier show can arrive after a newer show
    // that has not been placed yet: that show's own placement posts again.
    if (!a.m_words || !a.m_placed) return nullptr;
    const char* words = a.m_words;
    a.m_words = nullptr;
    return words;
}

void OnAnnouncedHide(PopupAnnouncement& a)
{
    a.m_words = nullptr;
    a.m_placed = false;
}
