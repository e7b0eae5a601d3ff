#pragma once

#include <string>

// The address as it may be shown: without the user and password that an
// address may carry (`http://user:password@host/...` gives
// `http://host/...`). Any scheme; text without "://" is returned as it is.
std::string addressWithoutCredentials(const std::string& address);

// Whether the address is one that requests can be delivered to.
bool isHttpAddress(const std::string& address);
