// The font object the font dialog starts from and writes back to: a name, a
// size in points and the style attributes. Bold and Weight describe the same
// thing, so each follows the other: bold is a weight above 550.
#pragma once

#include <cstdint>
#include <string>

namespace dialogs {

class StdFont {
 public:
  const std::string& Name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  double Size() const { return size_; }
  void setSize(double points) { size_ = points; }
  bool Bold() const { return weight_ > 550; }
  void setBold(bool bold) { weight_ = bold ? 700 : 400; }
  std::int16_t Weight() const { return weight_; }
  void setWeight(std::int16_t weight) { weight_ = weight; }
  bool Italic() const { return italic_; }
  void setItalic(bool v) { italic_ = v; }
  bool Underline() const { return underline_; }
  void setUnderline(bool v) { underline_ = v; }
  bool Strikethrough() const { return strikethrough_; }
  void setStrikethrough(bool v) { strikethrough_ = v; }

  friend bool operator==(const StdFont&, const StdFont&) = default;

 private:
  std::string name_;
  double size_ = 0.0;
  std::int16_t weight_ = 400;
  bool italic_ = false, underline_ = false, strikethrough_ = false;
};

}  // namespace dialogs
