// Command-line parsing for velmora-imgtool: what the user asked for, checked
// before any image is touched, so bad arguments never half-run a command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Colors.h"

namespace imgtool {

struct Size {
  int width = 0;
  int height = 0;
};

struct IconChoice {
  int width = 0;
  int height = 0;
  int bits = 32;
};

struct Options {
  std::string command;  // info, convert, render
  std::string input;
  std::string output;
  std::optional<IconChoice> icon;
  bool premultiplied = false;
  bool noGdiPlus = false;
  bool noZlib = false;
  bool noAlphaBlend = false;
  std::optional<Size> canvas;       // --size
  std::optional<Size> destination;  // --dest
  std::optional<float> angle;
  int opacity = 100;
  int grey = -1;
  float light = 0;
  bool mirrorX = false;
  bool mirrorY = false;
  std::optional<bool> highQuality;  // --hq / --nearest
  std::optional<int> shadowDepth;
  core::OleColor shadowColor = 0;
};

// Parses argv; on failure returns nullopt and sets error to a message for
// the user.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string usage();

}  // namespace imgtool
