#pragma once

// The page script that fills in and submits the first login form of a page with the component's
// user name and password. It holds the password: never log it.

#include <string>

namespace oblanto {

// `origin` is the configured page's origin ("https://host:port" as a browser writes
// location.origin): the script fills nothing in a document of another origin, nor a form whose
// action leads to one. A form without a user-name field gets the password alone.
std::string autofillScript(const std::string& username, const std::string& password, const std::string& origin);

}  // namespace oblanto
