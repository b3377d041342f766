// Whether the tests run under AddressSanitizer, whose reserved address space and slowness make
// limits of memory or processor time no measure of the program's own needs.
#pragma once

namespace badinput {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UNDER_ASAN = true;
#else
inline constexpr bool UNDER_ASAN = false;
#endif
#else
inline constexpr bool UNDER_ASAN = false;
#endif

}  // namespace badinput
