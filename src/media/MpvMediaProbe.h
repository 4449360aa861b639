#pragma once

#include <QString>
#include <atomic>

namespace lumaro {

// Whether mpv can open the file as media (a sound or picture track it can decode): a text or any
// other file renamed to a media extension is not. Blocks for as long as mpv takes to open it, at
// most `timeoutMs`; a file still opening then counts as not playable (mpv takes that long over
// junk, scanning megabytes of it, while real media opens in a moment). Setting `cancel` ends the
// wait at once, with false. Without libmpv every file counts as playable (nothing could tell, and
// nothing could play it either).
bool canPlayMediaFile(const QString& path, int timeoutMs = 10000, const std::atomic<bool>* cancel = nullptr);

} // namespace lumaro
