/*
 * Turns the tool's argument list into an Options value and checks it as a whole before anything
 * runs. parseOptions walks the arguments once. Bare switches set flags, every other double-dash
 * option takes the next argument as its value and checks it with the helpers for whole numbers,
 * WxH sizes, icon choices and colours, and anything else is kept as a positional. The command, the
 * number of files and the drawing-only options are checked only after the walk, so options may
 * stand anywhere. usage holds the text main prints for --help and after bad arguments.
 */
#include "Options.h"

#include <cstdio>

#include "core/Numbers.h"

namespace imgtool {

namespace {

// Accepts only numbers without a fraction: the value is compared with itself truncated through
// long long, so "2.5" fails while "3" passes, and core::toLong then gives the int.
std::optional<int> wholeNumber(const std::string& text) {
  const auto value = core::parseNumber(text);
  if (!value || *value != static_cast<double>(static_cast<long long>(*value))) return std::nullopt;
  return core::toLong(*value);
}

// Splits at the first x, so "32x24" gives 32 and 24, and text without an x fails. With
// allowNegative only a zero side fails, so "-16x16" passes for --dest's mirroring; otherwise both
// sides must be at least 1.
std::optional<Size> parseSize(const std::string& text, bool allowNegative) {
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto w = wholeNumber(text.substr(0, x)), h = wholeNumber(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  if (allowNegative ? (*w == 0 || *h == 0) : (*w <= 0 || *h <= 0)) return std::nullopt;
  return Size{*w, *h};
}

// WxH@BITS, e.g. 32x32@32.
std::optional<IconChoice> parseIcon(const std::string& text) {
  // With no @ the find gives npos, substr takes the whole text as the size and the depth stays 32;
  // "16x16@8" gives depth 8, and a depth outside 1 to 32 fails.
  const auto at = text.find('@');
  const auto size = parseSize(text.substr(0, at), false);
  if (!size) return std::nullopt;
  IconChoice icon{size->width, size->height, 32};
  if (at != std::string::npos) {
    const auto bits = wholeNumber(text.substr(at + 1));
    if (!bits || *bits < 1 || *bits > 32) return std::nullopt;
    icon.bits = *bits;
  }
  return icon;
}

// #RRGGBB, or an OLE colour as a number (&HBBGGRR, 0x not accepted).
std::optional<core::OleColor> parseColour(const std::string& text) {
  // Each %2x reads two hex digits, so "#FF8000" gives red 255, green 128 and blue 0. Any other
  // text is read as a number, which must lie between 0 and 0xFFFFFF.
  if (text.size() == 7 && text[0] == '#') {
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) != 3) return std::nullopt;
    return core::rgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
  }
  const auto value = core::parseNumber(text);
  if (!value || *value < 0 || *value > 0xFFFFFF) return std::nullopt;
  return static_cast<core::OleColor>(*value);
}

}  // namespace

std::string usage() {
  return "Usage: velmora-imgtool info FILE [--icon WxH@BITS] [COMMON]...\n"
         "  or:  velmora-imgtool convert IN OUT [--icon WxH@BITS] [--premultiplied] [COMMON]...\n"
         "  or:  velmora-imgtool render IN OUT [RENDER]... [COMMON]...\n"
         "  or:  velmora-imgtool --help | --version\n"
         "Decodes, converts and draws images with Velmora's own image engine: PNG, ICO,\n"
         "CUR, BMP, GIF and Windows and enhanced metafiles (.wmf, .emf) in.\n"
         "\n"
         "  --icon WxH@BITS         the icon or cursor image of that size and depth\n"
         "  --premultiplied         write premultiplied alpha\n"
         "RENDER:\n"
         "  --size WxH              the canvas (default: the drawing, or room to rotate it)\n"
         "  --dest WxH              the drawing's size; a negative side mirrors\n"
         "  --angle DEG             rotation\n"
         "  --opacity N             opacity in percent (default 100)\n"
         "  --grey F                grey-scale formula 0 to 7\n"
         "  --light N               lighten (up to 100) or darken (down to -100)\n"
         "  --mirror h|v|hv         mirror across, down or both\n"
         "  --hq, --nearest         smooth or nearest-pixel scaling\n"
         "  --shadow DEPTH[:COLOR]  a drop shadow 0 to 10 pixels deep\n"
         "COMMON:\n"
         "  --no-gdiplus            without the graphics library\n"
         "  --no-zlib               without zlib (the own inflater, no CRC check)\n"
         "  --no-alphablend         without the system's alpha blend\n"
         "\n"
         "OUT is written by its extension: .png, .bmp or .pam (RGB_ALPHA, straight alpha\n"
         "unless --premultiplied). COLOR is #RRGGBB or an OLE colour number such as &HBBGGRR.\n"
         "Exit status: 0 done, 1 the input could not be decoded or the output not\n"
         "written, 2 bad arguments.\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  std::vector<std::string> positional;
  // Steps i onto the value so the loop skips it, and takes the next argument whatever it looks
  // like: in "--size --hq", "--hq" becomes the size and then fails as a bad value.
  auto valueOf = [&](std::size_t& i, const std::string& name) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Anything not starting with two dashes is a positional, including "-h" and a lone "-".
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      positional.push_back(a);
      continue;
    }
    if (a == "--premultiplied") o.premultiplied = true;
    else if (a == "--no-gdiplus") o.noGdiPlus = true;
    else if (a == "--no-zlib") o.noZlib = true;
    else if (a == "--no-alphablend") o.noAlphaBlend = true;
    else if (a == "--hq") o.highQuality = true;
    else if (a == "--nearest") o.highQuality = false;
    else {
      // Every other option, known or not, takes its value first, so an unknown option in last
      // place is reported as needing a value rather than as unknown.
      const auto v = valueOf(i, a);
      if (!v) return std::nullopt;
      bool ok = true;
      if (a == "--icon") {
        o.icon = parseIcon(*v);
        ok = o.icon.has_value();
      } else if (a == "--size") {
        o.canvas = parseSize(*v, false);
        ok = o.canvas.has_value();
      } else if (a == "--dest") {
        o.destination = parseSize(*v, true);
        ok = o.destination.has_value();
      } else if (a == "--angle") {
        const auto n = core::parseNumber(*v);
        ok = n.has_value() && *n > -1e6 && *n < 1e6;
        if (ok) o.angle = static_cast<float>(*n);
      } else if (a == "--opacity") {
        const auto n = wholeNumber(*v);
        // Passed on as given: the renderer folds values above 100 (150 -> 50).
        ok = n && *n >= 0 && *n <= 100000;
        if (ok) o.opacity = *n;
      } else if (a == "--grey") {
        const auto n = wholeNumber(*v);
        ok = n && *n >= 0 && *n <= 7;
        if (ok) o.grey = *n;
      } else if (a == "--light") {
        const auto n = core::parseNumber(*v);
        ok = n && *n >= -100 && *n <= 100;
        if (ok) o.light = static_cast<float>(*n);
      } else if (a == "--mirror") {
        // "vh" means the same as "hv". The mirror flags are set from the letters found, and bad
        // text returns before they are used.
        ok = *v == "h" || *v == "v" || *v == "hv" || *v == "vh";
        o.mirrorX = v->find('h') != std::string::npos;
        o.mirrorY = v->find('v') != std::string::npos;
      } else if (a == "--shadow") {
        // Without a colon the whole value is the depth and the colour keeps its default of 0;
        // "3:#000080" gives depth 3 with that colour.
        const auto colon = v->find(':');
        const auto depth = wholeNumber(v->substr(0, colon));
        ok = depth && *depth >= 0 && *depth <= 10;
        if (ok) o.shadowDepth = *depth;
        if (ok && colon != std::string::npos) {
          const auto colour = parseColour(v->substr(colon + 1));
          ok = colour.has_value();
          if (ok) o.shadowColor = *colour;
        }
      } else {
        error = "unknown option " + a;
        return std::nullopt;
      }
      if (!ok) {
        error = "bad value for " + a + ": " + *v;
        return std::nullopt;
      }
    }
  }
  // The first positional names the command; info wants one file after it, and convert and render
  // want two.
  if (positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  o.command = positional[0];
  const std::size_t wanted = o.command == "info" ? 2 : 3;
  if (o.command != "info" && o.command != "convert" && o.command != "render") {
    error = "unknown command " + o.command;
    return std::nullopt;
  }
  if (positional.size() != wanted) {
    error = o.command + (wanted == 2 ? " takes one file" : " takes an input and an output file");
    return std::nullopt;
  }
  o.input = positional[1];
  if (wanted == 3) o.output = positional[2];
  // The optionals count when present, whatever their value, so --angle 0, --shadow 0 and --nearest
  // still mark a drawing option. --opacity 100 and --light 0 equal the defaults and pass with any
  // command.
  const bool renderOnly = o.canvas || o.destination || o.angle || o.opacity != 100 || o.grey != -1 ||
                          o.light != 0 || o.mirrorX || o.mirrorY || o.highQuality || o.shadowDepth;
  if (renderOnly && o.command != "render") {
    error = "drawing options belong to the render command";
    return std::nullopt;
  }
  return o;
}

}  // namespace imgtool
