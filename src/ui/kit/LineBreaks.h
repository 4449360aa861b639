#pragma once

#include <QString>

class QLabel;

namespace lumaro {

// Text made ready for wrapping in the kit's layouts. Qt breaks Chinese and Japanese between any two
// characters; Japanese reads far better broken between phrases. In a text with kana, the
// dictionary word breaks of ICU (the platform's) mark the words, and a word is joined (by U+2060
// WORD JOINER, which nothing draws) to the kana endings and particles after it, so lines break only
// between phrases; a phrase too long for that (more than a line's worth) keeps its usual breaks. In
// any Chinese or Japanese text the last two characters are joined, so a last line is never one
// character alone. Other text comes back as it was.
QString withPhraseLineBreaks(const QString& text);

// The text as written: the joiners withPhraseLineBreaks added are gone.
QString withoutWordJoiners(QString text);

// The text on one line: line breaks and tabs in a service's or learner's text become spaces.
QString singleLine(QString text);

// The text of a label that wraps: shown with the breaks above, read by screen readers as it is.
void setWrappedText(QLabel* label, const QString& text);

// Text the learner copies out of a selectable wrapped label reaches the clipboard without the
// joiners, so a pasted phrase matches in a dictionary or a search.
void keepWordJoinersOffTheClipboard();

} // namespace lumaro
