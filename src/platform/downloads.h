// Files that come after the program. Natively every file the game reads
// beside itself is there from the start. In the page the program arrives
// first, and files the title does not need (the music) are fetched from
// beside the page when the game first asks for them, so the player sees
// the title without waiting for them.
//
// This uses nothing of SDL, so the loader's fuzz target builds with it.
#pragma once

#include <string>

namespace platform::detail {

enum class Arrival { here, onItsWay, missing };

// Where the file `name` (relative to the program's folder) is. The first
// call starts its download where it has one to come; `missing` comes with
// the reason in `why` ("cannot be downloaded: ...").
Arrival fileArrival(const std::string& name, std::string& why);

}  // namespace platform::detail
