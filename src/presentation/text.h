// The two text operations of the menu screens and the HUD.
#pragma once

#include <string>

// The clock text of a duration: minutes, ":", seconds, ".", hundredths.
std::string formatTime(int ms);

// The text flush right in n characters: spaces before a shorter one, only
// the last n characters of a longer one.
std::string rightJustify(const std::string& text, int n);
