#pragma once

namespace lumaro {

class LanguageService;

// The kit takes the service's interface language now (glyph forms of Han text, symbol names) and
// follows every change of it.
void lumaroFollowLanguage(LanguageService& service);

} // namespace lumaro
