// The libFuzzer entry of one target, chosen when it is compiled (CORVENNA_FUZZ_TARGET names a
// function of harness.h). A finding or any escaping exception aborts, so libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        fuzzing::CORVENNA_FUZZ_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "==finding== %s\n", error.what());
        std::abort();
    }
    return 0;
}
