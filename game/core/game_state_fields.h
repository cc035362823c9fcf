// The field map of the GameState block: every field as a typed constant by byte
// offset, one section per owning subsystem. Each subsystem adds the fields it
// comes to own to its own section; offsets are those of the game's block, so
// `state[gs::GamePhase] = 1` writes the same bytes the game writes.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace gs {

using vell::Array;
using vell::Bytes;
using vell::Field;

// Size of the whole block and its stamp.
inline constexpr uint32_t kGameStateSize = 0x155D00; // 1,400,064 bytes
inline constexpr uint32_t kGameStateMagic = 0x0F10551E;

// --- Game core and frame driver ---------------------------------------------
inline constexpr Field<uint32_t> GameStateMagic{0x0};
inline constexpr Field<uint32_t> StartupDataCopy{0x4}; // heap copy of the start-up data, or 0
inline constexpr Field<int32_t> FrameCounter{0x4A0};
inline constexpr Field<float> FrameSeconds{0x4A4};
// Per-frame flags of the mode switch: InGameFrameFlag is cleared by the in-game
// mode; UnsmoothedInputFlag is set every frame by the mode switch, cleared by the
// in-game mode and during LayerSet_Start, and turns the stick smoothing off.
inline constexpr Field<int32_t> InGameFrameFlag{0x4AC};
inline constexpr Field<int32_t> UnsmoothedInputFlag{0x4B0};
inline constexpr Field<int32_t> NoAnalysis{0x4B4};
inline constexpr Field<int32_t> FloatTextStatus{0x4B8};
inline constexpr Field<int32_t> InGameFrameValue{0x4C0};
inline constexpr Field<int32_t> InGameFrameValuePrevious{0x4C4};
inline constexpr Field<int32_t> GamePhase{0x4C8}; // 0..7; 999 ends the frame loop
inline constexpr Field<uint32_t> SpawnTemplate{0x4CC};
inline constexpr Array<float, 16> CameraMatrix{0x560};
inline constexpr Array<float, 24> BandLevels{0x78EC};
inline constexpr Array<int32_t, 16> ShapeSlotReady{0x834C};
inline constexpr Field<int32_t> TutorialState{0x854C};
inline constexpr Array<int32_t, 16> ShapeSlotValue{0x8570};
inline constexpr Field<int32_t> PhaseScreen{0x85B8};
inline constexpr Field<int32_t> ModeStarted{0x79164};
inline constexpr Array<int32_t, 4> InitFlags{0x79168}; // set to 1 by Game_Initialize
inline constexpr Field<int32_t> OverlayOff{0x142F58};
inline constexpr Field<int32_t> ModeAfterRebuild{0x142F5C};
inline constexpr Bytes<256> ScrambledText{0x1431B4}; // up to FileImage0Bound
inline constexpr Field<float> InitFloatA{0x143B00};  // first float argument of Game_Initialize
inline constexpr Field<float> InitFloatB{0x143B08};  // second float argument of Game_Initialize
inline constexpr Bytes<21> StartupConstantBytes{0x143B0C};
inline constexpr Array<uint32_t, 3> StartupConstantWords{0x143B8C};
inline constexpr Field<uint8_t> StartupConstantByte{0x143B98};
inline constexpr Field<int32_t> GameMode{0x151CC4};
inline constexpr Array<int32_t, 6> ScenePairs{
    0x151CF0}; // ScenePair, ScenePairPrevious, ScenePairRestored
inline constexpr Field<int32_t> FadeLevel{0x151F60};
inline constexpr Field<int32_t> FadeAtRest{0x151F68};
inline constexpr Field<uint32_t> FadeWord{0x151F6C};
inline constexpr Field<int32_t> ResetOnlyWord{0x152054};
inline constexpr Field<int32_t> SettingsDerivedFlag{0x1520A8};
inline constexpr Array<int32_t, 2> ResetOnlyPair{0x1520AC};
inline constexpr Field<int32_t> ErrorCode{0x1520B4};
inline constexpr Bytes<256> ErrorText{0x1520B8};
inline constexpr Field<int32_t> ErrorDetail{0x1521B8};
inline constexpr Field<int32_t> InitWord{0x1524E0};
inline constexpr Field<int32_t> FrameFlags{0x1524E4};
inline constexpr Field<uint32_t> GraphicsDevice{0x152530};
// CameraSetup: eye, target and up (3 floats each), near, far, half width, half height.
inline constexpr Array<float, 3> CameraEye{0x153194};
inline constexpr Array<float, 3> CameraTarget{0x1531A0};
inline constexpr Array<float, 3> CameraUp{0x1531AC};
inline constexpr Field<float> CameraNear{0x1531B8};
inline constexpr Field<float> CameraFar{0x1531BC};
inline constexpr Field<float> CameraHalfWidth{0x1531C0};
inline constexpr Field<float> CameraHalfHeight{0x1531C4};
inline constexpr Field<int32_t> PadFirstPoll{0x1531F4};
inline constexpr Field<int32_t> CameraReady{0x153950};
inline constexpr Array<float, 16> IdentityMatrix{0x153960};
inline constexpr Array<float, 16> ViewMatrix{0x1539A0};
inline constexpr Array<float, 16> ProjectionMatrix{0x1539E0};
inline constexpr Field<int32_t> RenderTargetReleaseCounter{0x154AB0};
inline constexpr Field<int32_t> StatesApplied{0x154AB8};
inline constexpr Field<float> FrameWordFloat{0x154ABC};
inline constexpr Array<int32_t, 2> FrameWordPair{0x154AC0};
inline constexpr Array<uint32_t, 6> WaveformInfo{0x154AC8};
inline constexpr Array<int32_t, 24> GameSettings{0x154AE0};
inline constexpr Bytes<4> GameSettingsBytes{0x154B40};
// Text fields of the frame driver and the text code.
inline constexpr Field<int32_t> TextWordAE8{0x155AE8};
inline constexpr Field<int32_t> FrameResult{0x155AEC};
inline constexpr Field<float> TextFloatAF0{0x155AF0};
inline constexpr Field<uint8_t> TextByteAF8{0x155AF8};
inline constexpr Field<uint32_t> TextConstantPointer{
    0x155AFC}; // points to a constant text of the image
inline constexpr Field<int32_t> NumberedNamesWord{0x155B00};
inline constexpr Bytes<128> ShortTexts{0x155B04}; // four 32-byte texts
inline constexpr Field<int32_t> StartupWord12{0x155B84};
inline constexpr Bytes<64> MusicTitle{0x155B8C};
inline constexpr Field<uint32_t> FrontEndContextPtr{0x155CF4};
// In-game phase machine.
inline constexpr Field<int32_t> PickupCount{0x8560}; // pickups of the level, x 1000 at its end
inline constexpr Field<int32_t> InterludeCountdown{0x8568}; // levels left before the next interlude
inline constexpr Field<int32_t> RunStartWord{0x30E58};      // cleared when the start choice opens
inline constexpr Field<int32_t> LevelSelectOpen{0x143AF0};  // 1 while the level select is open

// --- Shared game services ----------------------------------------------------
inline constexpr Array<float, 8> GameValues{0x540};
// Playfield rotation and view.
inline constexpr Array<float, 16> PlayfieldRotation{0x78A0};
inline constexpr Field<float> PlayfieldAngle{0x78E0};
inline constexpr Field<float> PlayfieldAngularVelocity{0x78E4};
inline constexpr Field<int32_t> PlayfieldViewWord{0x78E8};
inline constexpr Array<uint32_t, 256> ColourRamps{0x794C}; // packed 0xRRGGBBAA
// ColourRamps blended toward their inverses, and the six colour cycles, each frame.
inline constexpr Array<uint32_t, 256> InverseColours{0x7D4C};
inline constexpr Array<uint32_t, 128> CycleColours{0x814C};
inline constexpr Field<float> MusicVolume{0x85BC};
inline constexpr Field<float> MusicFadeLevel{0x85C0};
inline constexpr Field<float> MusicFadeRate{0x85C4}; // WorldFloatA
inline constexpr Field<float> AmbienceFadeLevel{0x85C8};
inline constexpr Field<float> AmbienceFadeRate{0x85CC}; // WorldFloatB
inline constexpr Array<float, 20480> SineTable{0x8678};
inline constexpr Array<float, 20460> NoiseTable{0x1C678};
inline constexpr Array<uint8_t, 4> PadPlayerMap{0x143AD8};
inline constexpr Field<float> SharedChannelScale{0x151F80}; // first of the per-player colour scales
inline constexpr Field<float> PlayerColourScale3{0x151F8C}; // colour scale of player slot 3
inline constexpr Field<int32_t> SharedChannelFlag{0x151F90};
inline constexpr Array<float, 4> PlayerValues{0x1521BC};
inline constexpr Bytes<20> PlayerValueWords{0x1521CC};
inline constexpr Bytes<0xE004> PlayerValueHistory{0x143CC0}; // up to GameMode
// PlayerInput: colour scales, the shared-channel flag, axes, triggers, face
// buttons, button words and newly-pressed words per player.
inline constexpr Bytes<0x128> PlayerInput{0x151F80};
inline constexpr Array<float, 4> PlayerColourScales{0x151F80};
inline constexpr Array<float, 4> PlayerUnitWords{0x151F94}; // reset only: the unit value
inline constexpr Array<float, 4> LeftShoulderValues{0x151FA4};
inline constexpr Array<float, 4> RightShoulderValues{0x151FB4};
inline constexpr Array<float, 4> PlayerAxis0{0x151FC4}; // left stick X
inline constexpr Array<float, 4> PlayerAxis1{0x151FD4}; // left stick Y
inline constexpr Array<float, 4> PlayerAxis2{0x151FE4}; // right stick X, negated
inline constexpr Array<float, 4> PlayerAxis3{0x151FF4}; // right stick Y
inline constexpr Array<float, 4> LeftTriggers{0x152004};
inline constexpr Array<float, 4> RightTriggers{0x152014};
inline constexpr Array<float, 4> AButtonValues{0x152024};
inline constexpr Array<float, 4> BButtonValues{0x152034};
inline constexpr Array<uint32_t, 4> PlayerResetWords{0x152044}; // reset only: 0
inline constexpr Array<float, 4> PlayerRestWordsA{0x152058};    // reset only: the rest value
inline constexpr Array<float, 4> PlayerRestWordsB{0x152068};    // reset only: the rest value
inline constexpr Array<uint32_t, 4> PlayerButtons{0x152088};
inline constexpr Array<uint32_t, 4> PlayerButtonsPressed{0x152098};
inline constexpr Array<uint32_t, 11> PlayerWords{0x1531C8}; // 0 x3, RestValue x7, one constant
inline constexpr Field<int32_t> BandTrackingEnable{0x1531F8};
inline constexpr Array<int32_t, 4> BandTrackingCounters{0x153490};
inline constexpr Array<float, 8> BandTrackingRanges{0x1534A0};
inline constexpr Field<int32_t> PadSmoothingReset{0x1534F0};
// Band level tracking: results, value history and the followers' state.
inline constexpr Array<float, 4> TrackLevels{0x4D0};
inline constexpr Field<float> OverallLevel{0x4E0};
inline constexpr Array<float, 4> TrackDrops{0x4F0};
inline constexpr Array<float, 4> NormalisedLevels{0x500};
inline constexpr Array<float, 4> RingingTimers{0x510};
inline constexpr Array<float, 4> RingingValues{0x520};
inline constexpr Field<uint32_t> LastHistoryRow{0x151CC0};
inline constexpr Array<float, 4> RangeMinimum{0x151CC8};
inline constexpr Array<float, 4> RangeMaximum{0x151CD8};
inline constexpr Array<float, 3> DerivedValues{0x1521C0};
inline constexpr Array<float, 32 * 4> LevelRings{0x1531FC}; // row r, track i at [4r + i]
inline constexpr Array<float, 32> OverallRing{0x1533FC};
inline constexpr Field<uint32_t> TrackingCounter{0x15347C};
inline constexpr Array<float, 4> PreviousMeans{0x153480};
inline constexpr Array<float, 4> RiseVelocities{0x1534C0};
inline constexpr Array<float, 4> FallVelocities{0x1534D0};
inline constexpr Array<int32_t, 4> RangeHolds{0x1534E0};
// Controller-to-player input mapping: four PadSmoothing records after the reset
// request word PadSmoothingReset.
inline constexpr uint32_t kPadSmoothingBase = 0x1534F4;
inline constexpr uint32_t kPadSmoothingSize = 60;
// Start-up shape tables.
inline constexpr Array<float, 14 * 66> ShapeProfiles{0x5A0};
inline constexpr Array<float, 14 * 65 * 3> ShapeDirections{0x1620};
inline constexpr Array<float, 14 * 65 * 3> ShapePoints{0x46E0};
// Pooled game memory (GameMemPools).
inline constexpr Array<uint32_t, 6> PoolFreeBitmaps{0x153A20};
inline constexpr Array<uint32_t, 6> PoolBases{0x153A38};
inline constexpr Field<uint32_t> PoolCreateFlag{0x153A50};
inline constexpr Array<uint32_t, 6> PoolStatistics{0x153A54};

// --- Rendering layer ---------------------------------------------------------
inline constexpr uint32_t kTextureRecordSize = 28;
inline constexpr uint32_t kStaticTextureCount = 40;
inline constexpr Bytes<kStaticTextureCount * kTextureRecordSize> StaticTextures{0x8};
inline constexpr Bytes<kTextureRecordSize> ScratchTexture{0x468};
inline constexpr Array<uint32_t, 3> FileImage0Bound{0x1432B4};
inline constexpr Array<uint32_t, 64> FileTextureHandles{0x1432C0};
inline constexpr Bytes<64 * kTextureRecordSize> FileTextures{0x1433C4};
inline constexpr Field<int32_t> FileTextureCount{0x143AC4};
inline constexpr Array<int32_t, 3> ModeColourCycle{0x143C98}; // ModeColourCycle and two words
inline constexpr Array<uint32_t, 8> SlotRecords{0x152CE0};
// MatrixSlots: ten model matrices, the screen matrix and the current slot.
inline constexpr uint32_t kMatrixSlotCount = 10;
inline constexpr Array<float, 16 * kMatrixSlotCount> SlotMatrices{0x152D00};
inline constexpr Array<float, 16> ScreenMatrix{0x152F80};
inline constexpr Field<int32_t> CurrentMatrixSlot{0x152FC0};
inline constexpr Field<uint32_t> RenderConstantWord{0x155BCC};
inline constexpr Field<uint32_t> CurrentRenderTarget{0x15251C};
inline constexpr Field<uint32_t> BackBufferSurface{0x152528};
inline constexpr Field<uint32_t> DeviceSurface{0x15252C};
inline constexpr Array<uint32_t, 3> GraphicsSetupWords{0x152534};
inline constexpr Field<uint8_t> DirectToBackBuffer{0x152788};
inline constexpr Bytes<0xC8> RetainedBatchTables{0x155C24};
inline constexpr Field<uint32_t> RenderStateFlags{0x155BD0};
inline constexpr Field<uint32_t> TextState{0x155CF0};
// Batcher (BatchState). The two rings are BatchRing records (batch_records.h).
inline constexpr Field<uint32_t> BatchLayout{0x1524E8};
inline constexpr Field<uint32_t> PointLayout{0x1524EC};
inline constexpr Field<uint32_t> DefaultVertexShader{0x1524F0};
inline constexpr Field<uint32_t> DefaultPixelShader{0x1524F8};
inline constexpr uint32_t BatchRingOffset = 0x1524FC;
inline constexpr Field<int32_t> BatchRingCurrent{0x152508};
inline constexpr uint32_t PointRingOffset = 0x15250C;
inline constexpr Field<int32_t> PointRingCurrent{0x152518};
inline constexpr Field<uint32_t> BatchStaging{0x152520};
inline constexpr Field<uint32_t> PointStaging{0x152524};
inline constexpr Field<int32_t> PrimitiveType{0x152764};
inline constexpr Field<int32_t> BeginCount{0x152768};
inline constexpr Field<int32_t> PositionCount{0x15276C};
inline constexpr Field<int32_t> ColourCount{0x152770};
inline constexpr Field<int32_t> TexCoordCount{0x152774};
inline constexpr Field<int32_t> BatchOpen{0x152778};
inline constexpr Field<int32_t> TexCoordSet{0x15277C};
inline constexpr Field<float> SpriteHalfSize{0x15278C};
inline constexpr Field<int32_t> LastIndex{0x152790};
inline constexpr Field<int32_t> VerticesPerPrimitive{0x152794};
inline constexpr Field<float> SegmentWidth{0x152798};
inline constexpr Field<int32_t> SegmentPointCount{0x15279C};
inline constexpr Field<int32_t> BatchKindWord{0x1527A0};
inline constexpr uint32_t SegmentCornersOffset = 0x1527A4; // 4 BatchVertex
inline constexpr uint32_t SegmentEndsOffset = 0x1528D4;    // 2 BatchVertex
inline constexpr Array<uint32_t, 16> RetainedBuffers{0x155C28};
inline constexpr Array<int32_t, 16> RetainedCounts{0x155C68};
inline constexpr Array<int32_t, 16> RetainedTypes{0x155CA8};
inline constexpr Field<int32_t> RecordSlot{0x155CE8};
// Render set-up.
inline constexpr Field<int32_t> OwnTargetWidth{0x152534};
inline constexpr Field<int32_t> OwnTargetHeight{0x152538};
inline constexpr Field<uint32_t> OwnTarget{0x15253C};
inline constexpr Field<int32_t> PerFrameWord{0x152780};
inline constexpr Field<float> Aspect{0x152784};
inline constexpr Field<int32_t> RenderSetupWord{0x152A14};
// Shader numbers and constants.
inline constexpr Field<int32_t> CurrentDrawingMode{0x152A08};
inline constexpr Field<int32_t> CurrentPointShader{0x152A0C};
inline constexpr Field<int32_t> CurrentVertexShader{0x152A10};
inline constexpr Array<float, 16> ShaderParamGroups{0x152A18};
inline constexpr Array<float, 160> ShaderMatrixSlots{0x152A60};
inline constexpr Array<float, 16> StateConstantBlock{0x155BD4};

// --- Text and string tables --------------------------------------------------
inline constexpr Bytes<16> ImageFolderName{0x142F98};
inline constexpr Array<uint32_t, 2> ImageFolderWords{0x142FA8};
// Placed by this program in the text fields' unused start: while non-zero,
// expired floating texts stay on screen; non-zero leaves the fixed picture out
// of the image-folder textures.
inline constexpr Field<uint32_t> HoldFloatingTexts{0x155ADC};
inline constexpr Field<uint32_t> FileTextureNoFixed{0x155AE0};
// The HUD's hint ticker (placed by this program before the text fields): the
// scroll position, the state (0 starts a run, 1 scrolls, -1 stopped), the
// units left in the run and the first hint row.
inline constexpr Field<int32_t> HintTickerPos{0x155AC0};
inline constexpr Field<int32_t> HintTickerState{0x155AC4};
inline constexpr Field<int32_t> HintTickerLeft{0x155AC8};
inline constexpr Field<int32_t> HintTickerBase{0x155ACC};

// --- Display engine ------------------------------------------------------------
inline constexpr Array<float, 3> ElementCameraValues{0x30700}; // read by element types 12 and 18
// The eight LayerSet records, 328 bytes each (their 16 points included). The
// main set keeps the game's place at 0x30710, where other subsystems read its
// words by offset; the game laid the other seven 232 bytes apart behind it,
// closer than a record with 16 points allows, so they live in the unused range
// after the shutdown's summary slot word instead.
inline constexpr uint32_t kLayerSetSize = 328;
inline constexpr uint32_t kLayerSetCount = 8;
inline constexpr uint32_t kMainLayerSetOffset = 0x30710;
inline constexpr uint32_t kOtherLayerSetsOffset = 0x79200;
// Offset of LayerSet record `index` (0..7) in the GameState.
constexpr uint32_t LayerSetOffset(uint32_t index)
{
    return index == 0 ? kMainLayerSetOffset : kOtherLayerSetsOffset + (index - 1) * kLayerSetSize;
}
// Distance of record `index` from the main set (the address callers are handed).
constexpr uint32_t LayerSetDistance(uint32_t index)
{
    return LayerSetOffset(index) - kMainLayerSetOffset;
}
// The main set's record; `state.addressOf(gs::LayerSets)` is the address of the
// first record that the frame driver hands around.
inline constexpr Bytes<kLayerSetSize> LayerSets{kMainLayerSetOffset};
inline constexpr Array<uint32_t, 16> MainLayerSlots{0x30718};
inline constexpr Array<float, 37 * 4> InputChannels{0x30E50}; // code c, player p at [4c + p]
inline constexpr Field<int32_t> CueSequenceControl{0x30E54};
inline constexpr Field<int32_t> WorldPaused{0x30E5C};
inline constexpr Array<float, 48> ChannelValues{0x310A0};
inline constexpr uint32_t kInputHistoryRowSize = 576;
inline constexpr uint32_t kInputHistoryRows = 512;
inline constexpr Bytes<kInputHistoryRows * kInputHistoryRowSize> InputChannelHistory{0x31150};
inline constexpr Field<uint32_t> CurrentLayer{0x79160};
inline constexpr Field<uint32_t> ElementType12Word{0x3070C};
inline constexpr Field<uint32_t> RegisteredType10Element{0x30758};
inline constexpr Field<uint32_t> RegisteredType14Element{0x3075C};
inline constexpr Field<uint32_t> RegisteredType13Element{0x30760};
inline constexpr uint32_t kSceneBlockSize = 275612;
inline constexpr uint32_t kRestoreSceneBlocks = 0x86938; // two blocks used by SceneBank_Restore
inline constexpr Field<uint32_t> SceneWord6C{0x142F6C};
inline constexpr Field<uint32_t> ElementSummaryBuffer{0x142F70};
inline constexpr Field<uint32_t> SceneRenderTargetWord{0x142F74};
inline constexpr Field<uint32_t> SceneWord78{0x142F78};
inline constexpr Field<int32_t> ClockWord80{0x142F80};
inline constexpr Field<uint32_t> DispatchWord{0x143B04}; // read by Layer_DispatchElements
inline constexpr Bytes<0xC0> PlayerChannelRecords{0x152260};
inline constexpr Bytes<17 * 28> RenderTargetRecords{0x152540};
inline constexpr Array<uint32_t, 17> RenderTargetPool{0x15271C};
inline constexpr Field<uint32_t> RenderTargetWord760{0x152760};
inline constexpr Field<uint32_t> CurrentLayerSetBlock{0x154B48};
inline constexpr Field<uint32_t> LayerSetWordB54{0x154B54};
inline constexpr Field<int32_t> CurrentSceneBlock{0x142F60};
inline constexpr Field<int32_t> CurrentSceneBank{0x142F64};
inline constexpr Field<int32_t> ClockPeriod{0x142F7C}; // read by element type 0
inline constexpr Field<uint32_t> LayerTypeFlags{0x142F90};
inline constexpr Field<float> LayerTempo{0x142F94};
inline constexpr Field<int32_t> SceneRestoreWord{0x143AC8};
inline constexpr Field<uint32_t> LastElementValues{0x143ACC};
// Of LastElementValues, read by the drawing modes: the integer parameter, two
// floats, and the element pointers at +0x10 and +0x30 (0 when absent).
inline constexpr Field<int32_t> LastElementInt{0x143ACC};
inline constexpr Field<float> LastElementFloatA{0x143AD0};
inline constexpr Field<float> LastElementFloatB{0x143AD4};
inline constexpr Field<uint32_t> LastElement{0x143ADC};
inline constexpr Field<uint32_t> LastElementSecond{0x143AFC};
inline constexpr Field<int32_t> FadeStep{0x143AE0};
inline constexpr Field<int32_t> PendingMode{0x143AE4};
inline constexpr Field<int32_t> LastElementWordAF0{0x143AF0};
inline constexpr Field<float> LastElementFloatAF4{0x143AF4};
inline constexpr Field<int32_t> LastElementWordAF8{0x143AF8};
inline constexpr Field<int32_t> TransitionCountdown{0x151F0C};
inline constexpr Array<uint32_t, 16> SceneBankTable{0x151F10};
inline constexpr Field<uint32_t> TransitionImage{0x151F64};
inline constexpr Field<int32_t> SourcePlayer{0x151F70};
// Clock records of element type 0: four records of 116 bytes.
inline constexpr uint32_t kClockRecordBase = 0x152FC4;
inline constexpr uint32_t kClockRecordSize = 116;
inline constexpr uint32_t kClockRecordCount = 4;
inline constexpr Array<int32_t, 3> ElementFlagWords{0x1535E4}; // read by element types 15 and 0
// Render-target bookkeeping of the display engine.
inline constexpr Field<int32_t> RenderTargetBookWord{0x1537EC};
inline constexpr Array<float, 34> RenderTargetValuesA{0x1537F0};
inline constexpr Array<uint32_t, 17> RenderTargetSurfaces{0x153878};
inline constexpr Array<float, 34> RenderTargetValuesB{0x1538C0};
inline constexpr Field<int32_t> RenderTargetBookFlag{0x153948};
inline constexpr Field<float> RenderTargetBookFloat{0x15394C};
inline constexpr Field<uint32_t> CurrentLayerSet{0x154B44};
// The main layer set is the first of the eight LayerSet records.
inline constexpr uint32_t MainLayerSet = kMainLayerSetOffset;
// Of the display engine (layer sets, dispatch, sources, bindings, channels).
inline constexpr Field<int32_t> InputSnap{0x4B0}; // the per-frame flag UnsmoothedInputFlag
inline constexpr Array<float, 3> CameraLookDirection{0x30700}; // ElementCameraValues
inline constexpr Array<float, 36> BoundChannelRow{0x310A0};    // channels 1..36 of one history row
inline constexpr Field<int32_t> PadSharedMode{0x151F90};       // SharedChannelFlag
// Sequencer words of the layer clock.
inline constexpr Field<int32_t> SequencerAdvance{0x142F7C}; // ClockPeriod
inline constexpr Field<int32_t> SequencerHoldReached{0x142F80};
inline constexpr Field<int32_t> SequencerPick{0x1535E4};
inline constexpr Field<int32_t> SequencerResetRequest{0x1535EC};
inline constexpr uint32_t SequencerTracks = kClockRecordBase; // four SequencerTrack records
// Per-player mixing of player-driven source lanes. The sequencer's reset
// writes 32 words from PlayerMix and from PlayerMixHold, so each starts a block
// of 32 words; PlayerMixRate is the second four of PlayerMix's block.
inline constexpr Array<int32_t, 32> PlayerMixHoldBlock{0x1521E0};
inline constexpr Array<float, 32> PlayerMixBlock{0x152260};
inline constexpr Array<float, 4> PlayerMix{0x152260};
inline constexpr Array<float, 4> PlayerMixRate{0x152270};
inline constexpr Array<int32_t, 4> PlayerMixHold{0x1521E0};
inline constexpr Array<int32_t, 16> PlayerSourceUse{0x1522E0}; // player p, tap group k at 4p + k
inline constexpr Array<float, 32> VoiceOutput{0x152320};       // track t, voice v at 4t + v
inline constexpr Array<float, 32> VoiceLevels{0x1523A0};       // {from, to} at 8t + 2v
inline constexpr Array<float, 32> GameFloats{0x152420};
// Written by player-mixed source lanes: trigger group k, player p at 4k + p.
inline constexpr Array<float, 16> SourceTriggerOutputs{0x1524A0};
// The button words of the previous frame, per player (bit 0x0010 start).
inline constexpr Array<uint32_t, 4> PreviousPlayerButtons{0x1524D0};
// The render-target pools.
inline constexpr Bytes<17 * 28> TargetRecords{0x152540};         // RenderTargetRecords
inline constexpr Array<int32_t, 17> TargetRecordInUse{0x15271C}; // RenderTargetPool
inline constexpr Field<int32_t> TargetSurfaceCount{0x1537E4};
inline constexpr Field<int32_t> TargetSurfaceNext{0x1537E8};
inline constexpr Array<float, 17> TargetSurfaceWidth{0x1537F0};
inline constexpr Array<float, 17> TargetSurfaceHeight{0x153834};
inline constexpr Array<uint32_t, 17> TargetSurfaces{0x153878}; // RenderTargetSurfaces
inline constexpr Field<int32_t> LayerProjectionMode{0x1538BC};
inline constexpr Array<float, 17> TargetRecordWidth{0x1538C0};
inline constexpr Array<float, 17> TargetRecordHeight{0x153904};
inline constexpr Field<int32_t> LayerTargetWidth{0x154B4C};
inline constexpr Field<int32_t> LayerTargetHeight{0x154B50};
// Published for the drawing modes at each layer pass: the last element E of the
// layer (at LastElementSecond) with its integer 2 and floats 0 and 1, and the
// last enabled type-5 element (at LastElement, 0 until one is dispatched).
inline constexpr Field<uint32_t> LastElementRecord{0x143AFC};
inline constexpr Field<uint32_t> DrawingModeElement{0x143ADC};
// Scenes: banks, restore, rebuild, transition and the layer summary.
inline constexpr Field<uint32_t> SceneLibraryData{0x4};          // StartupDataCopy
inline constexpr Field<int32_t> RequestedSceneBank{0x151CF0};    // ScenePairs[0]
inline constexpr Field<int32_t> RequestedSceneBlock{0x151CF4};   // ScenePairs[1]
inline constexpr Array<uint16_t, 256> StoredSceneList{0x151D08}; // block << 8 | bank
inline constexpr Field<int32_t> StoredSceneCount{0x151F08};
inline constexpr Field<int32_t> TextureTransformActive{0x142F68}; // set by type 6 around its quad
inline constexpr Field<int32_t> CurrentLayerIndex{0x142F6C};      // SceneWord6C
inline constexpr Field<uint32_t> LayerSummaryRecord{0x142F70};    // ElementSummaryBuffer
inline constexpr Field<int32_t> ShapeBatchKind{0x1537EC};         // RenderTargetBookWord; 12: none
inline constexpr Array<uint32_t, 256> FrameColourTable{0x7D4C};   // InverseColours, each frame
// The four words of the last rebuild: set, block, mode word and image-keeping flag.
inline constexpr Array<uint32_t, 4> LastRebuild{0x154B44};

// --- Game world ----------------------------------------------------------------
inline constexpr Field<int32_t> Score{0x4BC};
inline constexpr Field<int32_t> SurfaceMode{0x8650};
inline constexpr Field<int32_t> Multiplier{0x8658};
inline constexpr Field<float> MultiplierTimer{0x865C};
inline constexpr Field<int32_t> FadeDone{0x8660};
inline constexpr Field<int32_t> LevelNumber{0x8664};
inline constexpr Field<uint32_t> WorldHeaderPtr{0x8668};
inline constexpr Field<uint32_t> SurfaceRecordPtr{0x866C};
inline constexpr Field<uint32_t> PlayerAvatarPtr{0x8670};
inline constexpr Field<uint32_t> SurfaceVerticesPtr{0x8674};
inline constexpr Field<int32_t> Lives{0x143AEC};
// World words whose place the game leaves open (0x838C..): requests and flags
// shared with the phase machine and the player element.
inline constexpr Field<int32_t> NewGameRequest{0x838C}; // 1 asks for a new game; the world sets 2
inline constexpr Field<int32_t> GameStartMode{0x8390};  // counter of the start of a game
// The level time of the world is the phase machine's TutorialState word:
// 1/640 units, negative on the untimed variant.
inline constexpr Field<int32_t> LevelTimer = TutorialState;
inline constexpr Field<int32_t> ScriptMark{0x8398}; // -1 at level start; 0 from a '@' event
inline constexpr Field<int32_t> LevelIntroPending{0x839C};
inline constexpr Field<int32_t> QuickKills{0x83A0};
inline constexpr Field<int32_t> LevelStreak{0x83A4};
inline constexpr Field<int32_t> HomingShots{0x83B0};
inline constexpr Field<int32_t> PickupEffectState{0x83B4}; // 1 started, 2 running, -1 stop, 0 idle
inline constexpr Field<int32_t> PullFlag{0x83B8};
inline constexpr Field<int32_t> InputHold{0x83BC}; // elements seed no input channels while set
inline constexpr Field<int32_t> OrdinaryShotCount{
    0x4C0}; // InGameFrameValue: shots counted this frame
inline constexpr Array<uint32_t, 256> WorldPalette{0x7D4C}; // InverseColours, refreshed every frame

// --- Element handlers ----------------------------------------------------------
inline constexpr Field<float> PlayerElementValue{0x8654}; // read by element type 13
// Player (element type 13) words shared with the game world.
inline constexpr Field<int32_t> PlayerInitFlag{0x855C}; // 1 after every player initialisation
// The world's restart flag is the player's initialisation flag: set by every
// set-up of the player (a respawn too), cleared at the end of the next world
// step; while it is set a spike that struck the player is removed.
inline constexpr Field<int32_t> PlayerRestart = PlayerInitFlag;
inline constexpr Field<int32_t> InvertSteering{0x856C}; // non-zero inverts the steering axis
inline constexpr Field<int32_t> PlayerLock{0x85B0};     // non-zero stops steering and shots
// The world's word for a hit on the player (2, or 1 for a point taken) is the
// player's lock: a struck player neither steers nor fires, the camera runs its
// down timer until the player loses the life, and the respawn clears it.
inline constexpr Field<int32_t> PlayerHitState = PlayerLock;
inline constexpr Array<int32_t, 16> LaneMarksA{0x85D0}; // -1 under the player, 0 elsewhere
inline constexpr Array<int32_t, 16> LaneMarksB{0x8610};
inline constexpr Array<float, 12> PlayerSlotPositions{0x30798}; // slot i at [3i]
inline constexpr Field<int32_t> FireBoost{0x30E58};             // halves the reload intervals
inline constexpr Field<int32_t> ParticleCount{0x143C8C};        // element type 1
// Element type 27's texel offsets (u, v of texture-coordinate set 0, then of set
// 1), written every frame before it draws.
inline constexpr Array<uint16_t, 4> TexelOffsets{0x151F78};
inline constexpr Array<float, 2> ParticleSettings{0x143C90};
// Of element types 1, 10, 11, 16 and 18 (playfield surface, camera, particle
// sprites, textured faces, procedural solids).
inline constexpr Field<float> ParticleDepthBound{0x143C90};    // ParticleSettings[0]
inline constexpr Field<float> ParticleDepthBoundNeg{0x143C94}; // ParticleSettings[1]
inline constexpr Field<uint32_t> RegisteredType18Element{
    0x30764}; // the main set's fourth registered word
// Non-zero makes the surface and the player set themselves up again every
// frame; the mode switch clears it when it holds 2 (FadeDone's word).
inline constexpr Field<int32_t> WorldResetRequest{0x8660};
// Non-zero lets the camera run the player's down timer and trail drifts
// (PlayerLock's word).
inline constexpr Field<int32_t> WorldMotionFlag{0x85B0};
// Placed by this program in the free words after the block's current layer.
inline constexpr Field<int32_t> SurfaceOptionBit{0x7A000}; // 0 or 0x100, from the surface element
inline constexpr Array<int32_t, 32> WorldStateWords{0x7A080}; // cleared by the surface set-up
// The camera's matrices (the world draw pass's view and screen matrices) and
// its look direction (eye minus target) in CameraLookDirection.
inline constexpr Array<float, 16> CameraView{0x7A100};
inline constexpr Array<float, 16> CameraProjection{0x7A140};
inline constexpr Array<float, 16> WorldViewMatrix{0x7A100};   // CameraView
inline constexpr Array<float, 16> WorldScreenMatrix{0x7A140}; // CameraProjection
// Texture number and drawing mode of each retained batch slot, indexed by the
// slot number (1..16; entry 0 is never a slot); the world draw pass reads 0..15.
inline constexpr uint32_t kModelSlotEntries = 17;
inline constexpr Array<int32_t, kModelSlotEntries> ModelTexture{0x7A200};
inline constexpr Array<int32_t, kModelSlotEntries> ModelMode{0x7A280};
// 32 x 32 bulge values of the textured faces, rewritten every frame.
inline constexpr Array<float, 32 * 32> FaceBulgeGrid{0x7B000};

} // namespace gs

// Every field lies inside the block.
namespace gs::detail {
template <class T> constexpr bool Inside(Field<T> f)
{
    return f.offset + sizeof(T) <= kGameStateSize;
}
static_assert(Inside(FrontEndContextPtr) && Inside(RenderStateFlags) && Inside(TextState));
static_assert(PlayerValueHistory.offset + PlayerValueHistory.size() == GameMode.offset);
static_assert(ShaderMatrixSlots.offset + ShaderMatrixSlots.bytes() == SlotRecords.offset);
static_assert(SlotMatrices.offset + SlotMatrices.bytes() == ScreenMatrix.offset);
static_assert(ScreenMatrix.offset + ScreenMatrix.bytes() == CurrentMatrixSlot.offset);
// No LayerSet record reaches another or the fields around it: the main set ends
// before InputChannels, the other seven lie after the summary slot word at
// 0x79180 and before the scene blocks of the restore.
static_assert(LayerSetOffset(0) + kLayerSetSize <= InputChannels.offset);
static_assert(LayerSetOffset(1) >= 0x79184); // past InitFlags and the summary slot word
static_assert(LayerSetOffset(1) == LayerSetOffset(0) + LayerSetDistance(1));
static_assert(LayerSetOffset(kLayerSetCount - 1) + kLayerSetSize <= kRestoreSceneBlocks);
} // namespace gs::detail
