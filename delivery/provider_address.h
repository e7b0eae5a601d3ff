#pragma once

#include <string>

// A value that is no address the run can use, as it may be shown: without
// anything before its last '@', which may be a user name and password
// (`ftp://user:pass#word@host/x` gives `ftp://host/x`).
std::string addressWithoutCredentials(const std::string& address);

// Whether the address is one that requests can be delivered to: http:// or
// https://, in any case.
bool isHttpAddress(const std::string& address);

// `text` without the blanks (spaces, tabs, line ends) around it: cmd keeps
// a blank typed after a value, and editors put one around an element's.
std::string withoutBlanksAround(const std::string& text);
