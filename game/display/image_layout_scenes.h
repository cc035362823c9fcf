// Items of the game image read by the scene code and by the display engine's
// own element types 4, 6-9, 19, 7/31, 30 and 32: fixed constants, texts and
// tables at the addresses the game uses, and the scratch block these modules
// hand to the matrix and vector routines by address. Several constants are
// shared with other subsystems at the same address (the names below say what
// they mean here). The element templates and the source-lane defaults are the
// display engine's items (image_layout_display.h).
#pragma once

#include "game/display/image_layout_display.h"

namespace img::scenes {

// --- Scene blocks, library and rebuild ---------------------------------------
// The description of every new block, ended by 0xFD (at most 16 bytes).
inline constexpr ImageTable<uint8_t, 16> ScenePresetDescription{0x8201F008};
inline constexpr ImageText<28> SceneTextNoDescription{0x8201F018};
inline constexpr ImageText<24> SceneTextNoBlock{0x8201F034};
inline constexpr ImageText<64> SceneTextBankAlloc{0x8201F04C};
// The float maximum that marks a float parameter holding a texture number.
inline constexpr ImageValue<float> FloatTextureMax{0x82017590};
// Version-4 libraries: texture-number floats above the threshold move up by the step.
inline constexpr ImageValue<float> FloatTextureShiftThreshold{0x82017884};
inline constexpr ImageValue<float> FloatTextureShiftStep{0x82001D70};
// Word 0 of each player's clock record after a rebuild.
inline constexpr ImageTable<uint32_t, 4> PlayerClockWords{0x82367D0C};

// --- Transition image --------------------------------------------------------
inline constexpr ImageValue<float> CentreFactor{0x82078CB0};
inline constexpr ImageValue<float> TransitionDepth{0x82002C88};
inline constexpr ImageValue<float> TransitionHeightPad{0x82002C78};

// --- Element type 4 ----------------------------------------------------------
inline constexpr uint32_t kShapeListCount = 16;
inline constexpr ImageTable<uint32_t, kShapeListCount> ShapeListTable{0x82367D70};
inline constexpr uint32_t kShapeListEnd = 0x0F10551E;
inline constexpr ImageText<12> TrailAllocText{0x82015FC8};
inline constexpr ImageValue<float> ShapePointSize{0x82001D70};

// --- Element types 6, 8 and 9 --------------------------------------------------
inline constexpr ImageValue<double> FeedbackMinScale{0x82015FE0};
inline constexpr ImageValue<float> FeedbackMinScaleValue{0x82013D78};
inline constexpr ImageValue<float> FeedbackPivot{0x820091AC};
inline constexpr ImageValue<double> FeedbackQuadScale{0x82015FD8};
inline constexpr ImageValue<double> SpanConstant{0x82078CE0};
inline constexpr ImageValue<float> QuadDepth{0x82015FD4};

// --- Element type 19 -------------------------------------------------------------
inline constexpr ImageValue<float> ShapeColourSpan{0x82078CA8};
inline constexpr ImageValue<float> RingReachRadius{0x8201F0BC};

// --- Particle fields, types 7 and 31 ---------------------------------------------
inline constexpr ImageValue<float> ParticleFieldScale{0x82016038};
inline constexpr ImageValue<float> ParticleFieldDepth{0x82002C94};
inline constexpr ImageValue<float> ParticleTexStep{0x82016180};
inline constexpr ImageValue<float> ParticleTexFactor{0x82001D80};
inline constexpr ImageValue<float> ParticleColourScale{0x82001D78};
inline constexpr ImageValue<double> ParticleAxisThreshold{0x82016178};
inline constexpr uint32_t kParticleSeed = 0xF1055BAA;

// --- Shapes, types 30 and 32 -----------------------------------------------------
inline constexpr ImageValue<float> ColourByteScale{0x82001D74};
inline constexpr ImageValue<float> ShapeIntFactor{0x82001D84};
inline constexpr ImageValue<uint32_t> DefaultShapeTemplate{0x8236847C};
inline constexpr ImageText<12> ShapeCopyAllocText{0x82016184};
// The 24-byte ShapeTemplate records of the fixed kinds 0..2.
inline constexpr GuestAddr ShapeTemplateAddr(uint32_t kind)
{
    return 0x82368528 + 24 * kind;
}
inline constexpr ImageText<24> ShapeRecordText{0x82016264};
// Messages of the shape kinds 0..7.
inline constexpr GuestAddr kShapeKindTexts[8] = {0x8201624C, 0x82016230, 0x82016214, 0x820161FC,
                                                 0x820161E4, 0x820161C8, 0x820161AC, 0x82016190};
inline constexpr uint32_t kShapeKindTextCapacity[8] = {24, 28, 28, 24, 24, 28, 28, 24};
inline constexpr ImageValue<float> RingSweepAngle{0x82002C24};
inline constexpr ImageValue<float> BandTwistUnit{0x82002C6C};
inline constexpr ImageValue<float> HelixHeightFactorA{0x820161A8};
inline constexpr ImageValue<float> HelixHeightFactorB{0x82002C70};

// --- The scene display's own region ---------------------------------------------------
// The display engine's region of the code range is shared: the scene code keeps
// to its upper quarter. Scratch first, then the sample element templates (ids
// kSampleTemplateFirst and up of the template table), then shape data and texts.
inline constexpr GuestAddr kOwnRegion = region::kDisplay + 0x30000;
// The guest path of the scene library that GameMain reads at start-up.
inline constexpr ImageText<32> SceneLibraryPath{kOwnRegion + 0xFF00};
inline constexpr const char* kSceneLibraryFileName = "scenes.lib";

// --- Scratch block -------------------------------------------------------------------
// Matrices and vectors these modules hand to the matrix and vector routines by
// address (scene_globals.h), zero in the image.
inline constexpr GuestAddr kScratch = kOwnRegion;
inline constexpr uint32_t kScratchSize = 0x1000;

} // namespace img::scenes
