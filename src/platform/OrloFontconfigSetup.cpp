/*
 * Builds a fontconfig configuration from the system's files plus one reject rule, and makes it
 * current only if every step succeeds. The same two endings are tested by isWebFontFile(), so the
 * rule and that function must change together.
 */
#include "platform/OrloFontconfigSetup.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

// A rule of fontconfig's own language, applied on top of the system's configuration.
constexpr const char kRejectWebFonts[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*.woff</glob>
      <glob>*.woff2</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

// The length check comes first, as text + n - m would otherwise point before the start of a short
// text.
bool endsWith(const char *text, const char *suffix) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

} // namespace

bool OrloFontconfigSetup::isWebFontFile(const char *path) {
    return path && (endsWith(path, ".woff") || endsWith(path, ".woff2"));
}

bool OrloFontconfigSetup::apply() {
    FcConfig *config = FcInitLoadConfig();
    if (!config) {
        return false;
    }
    // The rule must be merged before the fonts are built, since building is what applies it.
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(kRejectWebFonts), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return false;
    }
    // The current configuration holds its own reference.
    FcConfigDestroy(config);
    return true;
}
