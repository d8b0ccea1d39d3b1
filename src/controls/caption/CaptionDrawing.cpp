// How the caption control paints: Redraw, one text run with its decorations,
// the borders, the gradient and the automatic size. Everything is drawn into
// the persistent surface in twips; the widget shows the surface.
#include "controls/caption/Caption.h"

#include "controls/caption/CaptionBorders.h"
#include "core/Numbers.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace controls {
namespace {

constexpr core::OleColor kShadowColor = 0x808080;
constexpr core::OleColor kDisabledOutline = 0x808080;
constexpr core::OleColor kDisabledText = 0xE0E0E0;
constexpr double kShadowOffset = 45;
constexpr double kPixel = 15;

// The characters of a text one by one (code points, so a character outside
// the basic plane stays whole).
std::vector<QString> charactersOf(const QString& text) {
  std::vector<QString> characters;
  for (char32_t c : text.toUcs4()) characters.push_back(QString::fromUcs4(&c, 1));
  return characters;
}

// The colour channels of an OLE colour taken as a plain 32-bit number.
struct Channels {
  double red, green, blue;
};
Channels channelsOf(core::OleColor value) {
  const auto v = static_cast<std::int32_t>(value);
  // Int(v / 256) on a signed value is an arithmetic shift.
  return {static_cast<double>(v & 255), static_cast<double>((v >> 8) & 255),
          static_cast<double>((v >> 16) & 255)};
}

int channelByte(double value) {
  return std::clamp(static_cast<int>(core::roundHalfEven(value)), 0, 255);
}

}  // namespace

void Caption::Redraw() {
  syncSurfaceSize();
  surface_.clear();
  if (gradientTyp_ != 0) DrawGradient(gradientChangeColor_);
  const double left = insets_.left;
  const double top = insets_.top;
  yield();

  switch (displayType_) {
    case 0:
      DrawTextRun(caption_, left, top);
      break;
    case 1: {
      std::vector<QString> characters = charactersOf(caption_);
      std::reverse(characters.begin(), characters.end());
      QString reversed;
      for (const QString& c : characters) reversed += c;
      DrawTextRun(reversed, left, top);
      break;
    }
    case 2:
    case 3: {
      std::vector<QString> characters = charactersOf(caption_);
      if (displayType_ == 3) std::reverse(characters.begin(), characters.end());
      double y = allowance_ + top;
      for (const QString& c : characters) {
        DrawTextRun(c, core::fix(SW() / 2 - TW(c) / 2), y);
        y += TH(c);
      }
      break;
    }
    default:
      break;
  }

  yield();
  gradientX_ = insets_.left;
  gradientY_ = insets_.top;
  gradientW_ = SW() - 2 * insets_.left;
  gradientH_ = SH() - 2 * insets_.top;
  drawnCaption_ = caption_;
  drawnSize_ = size();
  drawnCurrent_ = true;
  update();
  emit Drawn();
}

void Caption::DrawTextRun(const QString& text, double x, double y) {
  const core::OleColor rememberedFore = surface_.foreColor();
  const double pictureOffset = iconIm_.holdsPicture() ? iconIm_.width : 0;
  DrawBorders();

  double cx = 0;
  double cy = 0;
  if (!displayVertikal_) {
    const double tw = TW(text);
    const double th = TH(text);
    const double sw = SW();
    const double sh = SH();
    switch (aligmend_) {
      case 0:
        cx = x + pictureOffset;
        cy = core::fix(sh / 2 - th / 2);
        break;
      case 1:
        if (shadowed_) {
          cx = core::fix((sw - 45) / 2 - tw / 2) + pictureOffset / 2;
          cy = core::fix((sh - 30) / 2 - th / 2);
        } else {
          cx = core::fix(sw / 2 - tw / 2) + pictureOffset / 2;
          cy = core::fix(sh / 2 - th / 2);
        }
        break;
      case 2:
        if (shadowed_) {
          cx = core::fix(sw - tw) - x - 45;
          cy = core::fix(sh / 2 - th / 2) - 30;
        } else {
          cx = core::fix(sw - tw) - x;
          cy = core::fix(sh / 2 - th / 2);
        }
        break;
      default:
        cx = x + pictureOffset;
        cy = y;
        break;
    }
    yield();
  } else {
    cx = x + pictureOffset;
    cy = y;
  }

  yield();
  core::OleColor outline = outColor_;
  if (!isEnabled()) {
    outline = kDisabledOutline;
  } else if (shadowed_) {
    surface_.setForeColor(kShadowColor);
    surface_.setCurrentPosition(cx + kShadowOffset, cy + kShadowOffset);
    surface_.print(text);
  }

  if (outlined_) {
    if (!displayVertikal_) {
      cx += kPixel;
      cy += kPixel;
    }
    surface_.setForeColor(outline);
    const double around[8][2] = {{-kPixel, -kPixel}, {-kPixel, 0},      {0, -kPixel},
                                 {-kPixel, kPixel},  {kPixel, -kPixel}, {kPixel, 0},
                                 {0, kPixel},        {kPixel, kPixel}};
    for (const auto& offset : around) {
      surface_.setCurrentPosition(cx + offset[0], cy + offset[1]);
      surface_.print(text);
    }
  }

  yield();
  core::OleColor textColor = captionTransparent_ ? surface_.backColor() : inColor_;
  if (!isEnabled()) textColor = kDisabledText;
  surface_.setForeColor(textColor);
  surface_.setCurrentPosition(cx, cy);
  surface_.print(text);

  if (iconIm_.holdsPicture()) {
    surface_.paintPicture(iconIm_.picture, insets_.left, insets_.top + SH() / 2 - iconIm_.height / 2,
                          iconIm_.width, iconIm_.height);
  }

  applyMask();

  surface_.setForeColor(rememberedFore);
  DrawBorders();
  yield();
}

void Caption::applyMask() {
  if (!transparent_) {
    clearMask();
    return;
  }
  QRegion keep = surface_.regionWithoutBackColor();
  // An empty region would mean "no mask" to the widget; everything being in
  // the background colour means nothing is shown, so mask to a point outside.
  if (keep.isEmpty()) keep = QRegion(-1, -1, 1, 1);
  setMask(keep);
}

void Caption::DrawBorders() {
  // Lines are drawn in twips whatever the host's scale; the surface works in
  // twips throughout, so there is no scale mode to save and restore here.
  const double w = SW();
  const double h = SH();
  if (borders_ == 0) {
    insets_ = {0, 0, 0, 0};
    return;
  }
  const BorderStyle* style = borderStyleOf(borders_);
  if (!style) return;  // unknown styles keep the previous insets
  const double inset = style->inset;
  insets_ = {inset, inset, inset, inset};
  for (const BorderLine& line : style->lines) {
    surface_.line(line.x1.resolve(w), line.y1.resolve(h), line.x2.resolve(w), line.y2.resolve(h), line.color);
  }
}

void Caption::DrawGradient(bool swap) {
  const double wg = SW() - 2 * insets_.left;
  const double hg = SH() - 2 * insets_.top;
  gradientW_ = wg;
  gradientH_ = hg;
  const double ox = gradientX_;
  const double oy = gradientY_;

  const core::OleColor nearColor = swap ? gradientEnds_ : gradientStart_;
  const core::OleColor farColor = swap ? gradientStart_ : gradientEnds_;
  QPointer<Caption> self(this);
  yield();
  if (!self) return;

  const Channels n = channelsOf(nearColor);
  const Channels f = channelsOf(farColor);
  auto stepsFor = [&](double divisor) {
    // An empty area divides by zero; the steps then stay 0 and the loop
    // below draws nothing anyway.
    if (divisor == 0) return Channels{0, 0, 0};
    return Channels{(f.red - n.red) / divisor, (f.green - n.green) / divisor, (f.blue - n.blue) / divisor};
  };
  auto colourAt = [&](const Channels& step, double i) {
    return core::rgb(channelByte(n.red + i * step.red), channelByte(n.green + i * step.green),
                     channelByte(n.blue + i * step.blue));
  };

  if (gradientTyp_ == 2) {
    const Channels step = stepsFor(hg + oy);
    for (double i = 1; i <= hg; i += kPixel) surface_.line(ox, oy + i, ox + wg, oy + i, colourAt(step, i));
  } else {
    const Channels step = stepsFor(wg + ox);
    for (double i = 1; i <= wg; i += kPixel) {
      surface_.line(ox + i, oy, ox + i, oy + hg, colourAt(step, i));
      yield();
    }
  }
}

void Caption::MeasureVerticalText() {
  verticalHeight_ = 0;
  verticalWidest_ = 0;
  yield();
  if (!displayVertikal_) return;
  for (const QString& c : charactersOf(caption_)) {
    verticalHeight_ += TH(c);
    verticalWidest_ = std::max(verticalWidest_, TW(c));
    yield();
  }
}

void Caption::AdjustSize() {
  MeasureVerticalText();
  yield();
  if (autoSize_) {
    sizing_ = true;
    double pw = 0, ph = 0, shadowExtra = 0;
    const bool picture = iconIm_.holdsPicture();
    if (picture) {
      pw = iconIm_.width;
      ph = iconIm_.height;
      shadowExtra = shadowed_ ? 45 : 0;
    }
    yield();
    const double a = allowance_;
    double width = 0;
    double height = 0;
    if (displayVertikal_) {
      // The column is centred and then moved right by the picture's width,
      // so the picture is allowed for on both sides of the centre.
      width = verticalWidest_ + 2 * a + insets_.left + insets_.right + (picture ? 2 * pw : 0);
      height = verticalHeight_ + a + insets_.top + insets_.bottom + ph;
    } else {
      width = TW(caption_) + a + insets_.left + insets_.right + pw;
      height = picture ? ph + shadowExtra + a + insets_.top + insets_.bottom
                       : TH(caption_) + a + insets_.top + insets_.bottom;
    }
    resizeTwips(width, height);
    sizing_ = false;
  }
  yield();
}

}  // namespace controls
