// The application's name and version constants.
#pragma once

namespace tarvelo::core {

inline constexpr const char* APP_NAME = "Tarvelo";
inline constexpr const char* APP_VERSION = "1.0.0";
inline constexpr const char* FILE_VERSION = "1.0.0.0";
inline constexpr const char* PRODUCT_VERSION = APP_VERSION;

}  // namespace tarvelo::core
