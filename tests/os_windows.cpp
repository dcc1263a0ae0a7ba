#include <cstdlib>

#include "os.h"

// _putenv_s changes the process's own environment as well as the C
// library's copy, so SDL sees the change.
void setEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// The read-only attribute binds every account, administrators too.
bool asOrdinaryUser(const std::function<bool()>& scenario) { return scenario(); }
