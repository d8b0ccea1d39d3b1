// Where the outcome of an echo shows: the overlay's caption and the tray
// icon's picture. The overlay's text control and the tray control implement
// this; the command-line tool prints it.
#pragma once

#include <string>

namespace ping {

// The three pictures kept in the settings window's image controls.
enum class TrayPicture {
  Red,     // Image1: 300 ms or more, and every failure
  Yellow,  // Image2: 150 to 299 ms
  Green,   // Image3: 149 ms or less
};

const char* trayPictureName(TrayPicture picture);  // "red", "yellow", "green"

class PingDisplay {
 public:
  virtual ~PingDisplay() = default;
  // The overlay text control's Caption.
  virtual void setCaption(const std::string& caption) = 0;
  // Hands the picture to the tray control's Icon; called on every reply,
  // also when the colour has not changed.
  virtual void setTrayPicture(TrayPicture picture) = 0;
};

}  // namespace ping
