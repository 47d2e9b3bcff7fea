#pragma once

#include <QString>

#include <string>

#include "core/bounded_fetch.h"

namespace oblanto {

// An HTTP answer for the log: the address asked, its status and its headers as they came.
std::string answerDescription(const QString& url, int status, const FetchHeaders& headers);

}  // namespace oblanto
