#pragma once

// Whether this test binary is built with AddressSanitizer or ThreadSanitizer: tests that bound
// or measure the process's memory stand aside there, as the sanitizers' shadow memory counts.
namespace ruvo_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace ruvo_test
