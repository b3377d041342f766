// corvenna-bench-generate: writes one input pair (SAF workbook, member forces workbook) of a
// given shape for the benchmark.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "forces_input.h"
#include "input_shape.h"
#include "saf_input.h"

namespace {

/// Forces sheets above this many rows are streamed; below it they keep shared strings.
constexpr std::int64_t CONSTANT_MEMORY_FROM_ROWS = 200'000;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes a SAF workbook and a member forces workbook for the benchmark"};
    // The options write straight into this object, so --sections and --seed keep the defaults of
    // InputShape (5 and 1) when they are not given.
    bench::InputShape shape;
    std::filesystem::path saf_path;
    std::filesystem::path forces_path;
    std::string memory_mode = "auto";
    app.add_option("--members", shape.members, "Members M1..")
        ->required()
        ->check(CLI::PositiveNumber);
    app.add_option("--combinations", shape.combinations, "Load combinations LComb1..")
        ->required()
        ->check(CLI::PositiveNumber);
    app.add_option("--sections", shape.sections, "Sections per member")->check(CLI::Range(1, 100));
    app.add_option("--seed", shape.seed, "Seed of the force values and ids");
    app.add_option("--saf", saf_path, "SAF workbook to write")->required();
    app.add_option("--forces", forces_path, "Member forces workbook to write")->required();
    app.add_option("--constant-memory", memory_mode,
                   "Stream the forces sheet: auto (above 200,000 rows), on, off")
        ->check(CLI::IsMember({"auto", "on", "off"}));
    // Returns from main on --help or a failed check, so below this line members and combinations
    // are positive and memory_mode is one of the three words.
    CLI11_PARSE(app, argc, argv);

    // In auto mode the row count decides, and the threshold itself is not streamed: 100 members,
    // 400 combinations and 5 sections make exactly 200,000 rows and keep shared strings, while 401
    // combinations make 200,500 and are streamed.
    const bool constant_memory =
        memory_mode == "on" ||
        (memory_mode == "auto" && shape.force_rows() > CONSTANT_MEMORY_FROM_ROWS);
    try {
        const auto start = std::chrono::steady_clock::now();
        // Both workbooks are built from the same shape, which is what makes them a pair. The
        // forces file comes second, so a failure there happens after the SAF file has been
        // written.
        bench::write_saf_workbook(saf_path, shape);
        bench::write_forces_workbook(forces_path, shape, constant_memory);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // "inline" or "shared" follows from the mode chosen above, because streaming rows to disk
        // rules out a shared string table.
        std::printf(
            "Wrote %s and %s: %lld members x %lld combinations x %lld sections = %lld "
            "force rows (labels as %s strings) in %.1f s\n",
            saf_path.string().c_str(), forces_path.string().c_str(),
            static_cast<long long>(shape.members), static_cast<long long>(shape.combinations),
            static_cast<long long>(shape.sections), static_cast<long long>(shape.force_rows()),
            constant_memory ? "inline" : "shared", took.count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvenna-bench-generate: %s\n", error.what());
        return 1;
    }
    return 0;
}
