// The bundled example pair: a small two-bay steel frame as RISA-3D exports it, whose section
// forces follow from its loads by statics, in kips and kip-feet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace fixtures {

/// One member of the frame: its label, its length [ft] and whether the SAF export holds it.
struct FrameMember {
    std::string label;
    double length_ft = 0;
    bool in_saf = true;
};

/// The members: columns C1 to C3 (12 ft), beams B1 and B2 (20 ft) between their tops, and the
/// brace BR1 from C1's foot to C2's top, which the SAF export left out.
const std::vector<FrameMember>& frame_members();

/// The six raw forces of one section, in the forces sheet's column order: axial, y shear,
/// z shear [k], torque, y-y moment, z-z moment [k-ft].
using FrameForces = std::array<double, 6>;

/// The forces at `x_ft` along member `member` (an index into frame_members()) under RISA load
/// combination `combination` (1 to 4): each beam simply supported under its dead and live load
/// (shear linear, moment parabolic), each column's axial force constant, C1 spanning between its
/// ends under the wind on it, the roof's wind carried by B1 into the brace.
FrameForces frame_forces(std::size_t member, int combination, double x_ft);

/// The SAF workbook (Frame): the sheets of saf_workbook, with the frame's nodes, members (in
/// m), load cases DL, LL, WL, the combinations LComb1 = 1.4 DL, LComb2 = 1.2 DL + 1.6 LL,
/// LComb3 = 1.2 DL + LL + WL and LComb4 = 0.9 DL + WL, and the loads on the members.
WorkbookSpec frame_saf_workbook();
/// The member section forces export: five sections per member, every combination, the third
/// flagged with RISA's '*', the brace included.
WorkbookSpec frame_forces_workbook();

}  // namespace fixtures
