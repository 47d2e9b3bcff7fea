/*
 * Pairs five SYNC_STATE values with text conversions; parsing returns an optional, so it can
 * report no match.
 */
#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

enum class SYNC_STATE { NONE, SLAVE_OK, SLAVE_ERROR, MASTER_OK, MASTER_ERROR };

std::string_view toString(SYNC_STATE state);
std::optional<SYNC_STATE> syncStateFromString(std::string_view text);

}  // namespace oblanto
