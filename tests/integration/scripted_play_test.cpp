// The title played from its start by a simulated controller: the checkpoints a
// player would see, in order. Each subsystem adds the checkpoints of what it
// brings to the running title.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "game/core/core_globals.h"
#include "game/core/front_end_context.h"
#include "game/core/game_state_fields.h"
#include "game/core/phase_globals.h"
#include "game/core/player_avatar.h"
#include "game/core/surface_grid.h"
#include "game/display/element_record.h"
#include "game/display/element_types.h"
#include "game/display/layer_records.h"
#include "game/elements/hud_panel/hud_panel.h"
#include "game/elements/set_piece/set_piece.h"
#include "game/flow/game_main.h"
#include "game/flow/phase_machine.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontend_globals.h"
#include "game/frontend/frontend_online.h"
#include "game/frontend/image_layout_options.h"
#include "game/services/trail.h"
#include "game/world/image_layout_world.h"
#include "game/world/surface_mapping.h"
#include "game/world/target_spawns.h"
#include "game/world/world_draw.h"
#include "game/world/world_draw_player.h"
#include "game/world/world_globals.h"
#include "game/world/world_lists.h"
#include "game/world/world_player.h"
#include "game/world/world_records.h"
#include "platform/online/online.h"
#include "platform/online/online_store.h"
#include "platform/sys/users.h"
#include "runtime/audio/audio_system.h"
#include "runtime/cvar/registry.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/log/logging.h"
#include "tests/integration/play_bot.h"
#include "tests/integration/scripted_play.h"

namespace vell::test {
namespace {

using ::testing::IsEmpty;

class ScriptedPlay : public LaunchFixture {
  public:
    ui::SDLWindowedAppContext& context() { return context_; }
    const launcher::PathConfig& paths() const { return paths_; }
    using LaunchFixture::Lines;
};

// The element types of the main layer set's built layers, layer by layer.
std::vector<std::vector<int32_t>> MainSetTypes(PlaySession& play)
{
    std::vector<std::vector<int32_t>> types;
    GuestBlock state = play.State();
    const LayerSet* set = LayerSet_At(state.address() + gs::MainLayerSet);
    if (!set)
        return types;
    for (uint32_t slot = 0; slot < kLayerSlotCount; ++slot) {
        const Layer* layer = Layer_At(set->Layers[slot]);
        if (!layer)
            continue;
        std::vector<int32_t>& layerTypes = types.emplace_back();
        for (int32_t e = 0; e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (const Element* element = Element_At(layer->Elements[e]))
                layerTypes.push_back(element->Type);
    }
    return types;
}

bool MainSetHas(PlaySession& play, int32_t type)
{
    for (const std::vector<int32_t>& layer : MainSetTypes(play))
        if (std::find(layer.begin(), layer.end(), type) != layer.end())
            return true;
    return false;
}

// The world element publishes itself whenever it runs: the step before clears
// the word, and the frame after writes it again.
void WorldElementRan(PlaySession& play)
{
    GuestBlock state = play.State();
    EXPECT_NE(uint32_t(state[gs::RegisteredType14Element]), 0u) << "the world element ran";
    EXPECT_NE(uint32_t(state[gs::WorldHeaderPtr]), 0u) << "the world was set up";
}

// The first element of a type in the main set, or null.
const Element* MainSetElement(PlaySession& play, int32_t type)
{
    GuestBlock state = play.State();
    const LayerSet* set = LayerSet_At(state.address() + gs::MainLayerSet);
    for (uint32_t slot = 0; set && slot < kLayerSlotCount; ++slot) {
        const Layer* layer = Layer_At(set->Layers[slot]);
        for (int32_t e = 0;
             layer && e < std::min<int32_t>(layer->ElementCount, kLayerElementCapacity); ++e)
            if (const Element* element = Element_At(layer->Elements[e]);
                element && element->Type == type)
                return element;
    }
    return nullptr;
}

// The enabled word of the main set's first element of a type, or null.
vell::be<int32_t>* EnabledWord(PlaySession& play, int32_t type)
{
    Element* element = const_cast<Element*>(MainSetElement(play, type));
    return element ? &element->Enabled : nullptr;
}

// The title's layer of geometry element types: each of the six draws, so a
// frame without it draws fewer vertices than the frame before.
void AddGeometryCheckpoints(std::vector<Step>& script)
{
    auto drawn = std::make_shared<uint64_t>(0);
    for (int32_t type : {2, 15, 22, 23, 26, 27}) {
        const std::string name = "element type " + std::to_string(type) + " draws on the title";
        script.push_back(Step(name).Check([type, drawn](PlaySession& play) {
            vell::be<int32_t>* enabled = EnabledWord(play, type);
            ASSERT_NE(enabled, nullptr) << "the start-up set holds type " << type;
            *drawn = play.StepFrames().back().vertices;
            *enabled = 0;
        }));
        script.push_back(
            Step(name + ": a frame without it").Check([type, drawn](PlaySession& play) {
                EXPECT_LT(play.StepFrames().back().vertices, *drawn) << "type " << type;
                if (vell::be<int32_t>* enabled = EnabledWord(play, type))
                    *enabled = 1;
            }));
    }
}

// The HUD panel's counter shows every digit of the score at full intensity.
void PanelShowsTheScore(PlaySession& play)
{
    const Element* panel = MainSetElement(play, 20);
    ASSERT_NE(panel, nullptr) << "the set holds the HUD panel";
    ASSERT_NE(uint32_t(panel->Private[0]), 0u) << "the panel's counter";
    const auto* counter = Memory().as<hud_panel::HudDigitRecord>(panel->Private[0]);
    int32_t score = play.State()[gs::Score];
    ASSERT_GT(score, 0);
    for (int32_t p = 9; score > 0; --p, score /= 10) {
        const int32_t digit = score % 10;
        EXPECT_EQ(int32_t(counter[p].target), digit) << "position " << p;
        EXPECT_EQ(int32_t(counter[p].intensity[digit]), 253) << "position " << p;
    }
}

// The playfield the levels stand on: the surface with its mesh in retained
// slot 1 and the camera over it (both in the start-up set beside the world).
// The particle field and the eight solid models in slots 2..9 are in level 1's
// own scene, checked once the set holds it.
void AddPlayfieldCheckpoints(std::vector<Step>& script)
{
    script.push_back(Step("the level stands on its surface").Check([](PlaySession& play) {
        GuestBlock state = play.State();
        EXPECT_TRUE(MainSetHas(play, 10)) << "the set holds the surface";
        EXPECT_NE(uint32_t(state[gs::RegisteredType10Element]), 0u) << "the surface is registered";
        EXPECT_NE(uint32_t(state[gs::SurfaceRecordPtr]), 0u);
        EXPECT_NE(uint32_t(state[gs::SurfaceVerticesPtr]), 0u);
        EXPECT_EQ(int32_t(state[gs::RetainedCounts][0]), 64 * 64 * 4) << "the mesh in slot 1";
    }));
    script.push_back(Step("the camera follows the player over the surface")
                         .Frames(2)
                         .Check([](PlaySession& play) {
                             GuestBlock state = play.State();
                             EXPECT_TRUE(MainSetHas(play, 18)) << "the set holds the camera";
                             ASSERT_NE(uint32_t(state[gs::RegisteredType13Element]), 0u)
                                 << "the player element runs";
                             EXPECT_NE(uint32_t(state[gs::RegisteredType18Element]), 0u);
                             EXPECT_NE(float(state[gs::CameraView][15]), 0.0f)
                                 << "the camera's view is published";
                             EXPECT_NE(float(state[gs::CameraProjection][0]), 0.0f);
                         }));
    script.push_back(
        Step("particle sprites and the models of every style").Check([](PlaySession& play) {
            ASSERT_TRUE(MainSetHas(play, 16)) << "level 1's own scene is built into the set";
            GuestBlock state = play.State();
            int32_t live = 0;
            vell::be<int32_t>* enabled = EnabledWord(play, 1);
            ASSERT_NE(enabled, nullptr) << "the set holds the particle field";
            const Element* field = reinterpret_cast<const Element*>(
                reinterpret_cast<uint8_t*>(enabled) - offsetof(Element, Enabled));
            for (int32_t i = 0;
                 field->Private[0] != 0u && i < std::min<int32_t>(field->IntValue[0], 1024); ++i)
                live += Memory().read<int32_t>(field->Private[0] + 80u * uint32_t(i) + 60u) >= 0;
            EXPECT_GT(live, 0) << "live particles";
            for (int32_t slot = 2; slot <= 9; ++slot) {
                EXPECT_GT(int32_t(state[gs::RetainedCounts][uint32_t(slot - 1)]), 0)
                    << "a model in slot " << slot;
                const int32_t mode = state[gs::ModelMode][uint32_t(slot)];
                EXPECT_TRUE(mode == 0 || mode == 26) << "slot " << slot << " mode " << mode;
            }
        }));
}

// The world registers its draw pass with the display engine, which calls it
// after every layer of the level.
void AddWorldDrawCheckpoints(std::vector<Step>& script)
{
    script.push_back(Step("the world draw pass is registered in the level").Check([](PlaySession&) {
        EXPECT_EQ(ElementType_WorldDraw(), &WorldDraw_Run);
        WorldDraw_ClearStepCounts();
    }));
    script.push_back(
        Step("the lane overlay draws on the playfield while playing")
            .Frames(3)
            .Check([](PlaySession& play) {
                EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LaneLines), 3)
                    << "the lane lines, once a frame";
                EXPECT_GT(WorldDraw_StepCount(WorldDrawStep::LanePoints), 3 * 16)
                    << "at least the fill points";
                EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::LaneQuads), 3) << "walls and strips";
                // The sample levels leave the fixed overlay square out: it
                // showed the last frame as a thumbnail in the lane ahead of
                // the ship.
                EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Overlay), 0)
                    << "no fixed overlay square";
                EXPECT_GT(WorldDraw_StepCount(WorldDrawStep::Pieces), 0) << "the player's pieces";
                // A charge hit shows the beam for as many line passes as its countdown;
                // two pickups light two streamers.
                PlayerAvatar* player = Memory().as<PlayerAvatar>(play.State()[gs::PlayerAvatarPtr]);
                ASSERT_NE(player, nullptr);
                avatar::BeamTimer(*player) = 2;
                avatar::PickupLevel(*player) = 2;
                WorldDraw_ClearStepCounts();
            }));
    script.push_back(Step("a charge hit shows the beam and pickups the streamers")
                         .Frames(3)
                         .Check([](PlaySession& play) {
                             PlayerAvatar* player =
                                 Memory().as<PlayerAvatar>(play.State()[gs::PlayerAvatarPtr]);
                             EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Beam), 2);
                             EXPECT_EQ(int32_t(avatar::BeamTimer(*player)), 0);
                             EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::Trails), 3 * 2 * 15)
                                 << "two streamers of 15 links a frame";
                             // The nine trails hang from the pieces, their far ends where the ropes
                             // settled.
                             for (const PlayerTrailSlot& slot : player->trails) {
                                 const Trail& trail = reinterpret_cast<const Trail&>(slot);
                                 ASSERT_NE(uint32_t(trail.points), 0u);
                                 const TrailPoint& end = Memory().as<TrailPoint>(
                                     trail.points)[int32_t(trail.count) - 1];
                                 EXPECT_TRUE(std::isfinite(float(end.position[0])) &&
                                             std::isfinite(float(end.position[2])));
                             }
                             avatar::Charge(*player) = 2.5f;
                             WorldDraw_ClearStepCounts();
                         }));
    script.push_back(
        Step("the charge shows as dots at the lanes' near corners").Check([](PlaySession& play) {
            const PlayerAvatar* player =
                Memory().as<PlayerAvatar>(play.State()[gs::PlayerAvatarPtr]);
            ASSERT_NE(player, nullptr);
            const float amount = player->dotsAmount;
            EXPECT_GT(amount, 1.0f) << "the charge the player's frame left";
            EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::ChargeDots), 16 * int32_t(amount * 4.0f))
                << "a row of dots a lane";
        }));
}

// The world's objects of the level as the draw pass leaves them: what the
// pass draws as models (shots, dying targets, bonuses, projectiles and live
// targets) and as points (the incoming objects).
struct WorldObjects {
    std::vector<const WorldObject*> models, incoming;
    int32_t modelPoints = 0; // models whose point the pass draws
};

WorldObjects ObjectsOf(PlaySession& play)
{
    WorldObjects objects;
    const GuestAddr headerAddr = play.State()[gs::WorldHeaderPtr];
    if (headerAddr == 0u)
        return objects;
    const WorldHeader& h = *Memory().as<WorldHeader>(headerAddr);
    auto walk = [](GuestAddr head, auto&& f) {
        for (GuestAddr o = head; o != 0u; o = World_Object(o)->next)
            f(*World_Object(o));
    };
    auto model = [&](const WorldObject& o) {
        if ((uint32_t(int32_t(o.variant)) & 0xFFu) < 16u) {
            objects.models.push_back(&o);
            ++objects.modelPoints;
        }
    };
    walk(h.shotsActive, model);
    walk(h.targetsDying, model);
    walk(h.bonusesActive, model);
    walk(h.projectilesActive, [&](const WorldObject& o) {
        if (o.type != 1 && o.type != 4)
            model(o);
    });
    walk(h.targetsActive, [&](const WorldObject& o) {
        if ((uint32_t(int32_t(o.variant)) & 0xFFu) < 16u)
            objects.models.push_back(&o);
    });
    walk(h.incomingActive, [&](const WorldObject& o) { objects.incoming.push_back(&o); });
    return objects;
}

// The points an incoming object shows: its trail and, once launched, its landing place.
int32_t IncomingPoints(const WorldObject& o)
{
    const int32_t k = int32_t(o.subState) - int32_t(World_Globals().nextLaunchSerial);
    if (k > 64 || (k < 0 && o.markMode != 2 && (uint32_t(int32_t(o.variant)) & 0xFFu) >= 14u))
        return 0;
    return std::min<int32_t>(o.trailPoints, 16) + (o.markMode != 0 ? 4 : 0);
}

// The world draw pass of the level's model layer draws the world's objects:
// models from slots the level's solids filled, stood on the surface, and the
// incoming objects' points in the pass's point batch.
void AddWorldObjectDrawCheckpoints(std::vector<Step>& script)
{
    script.push_back(
        Step("the world's objects are drawn as models and points")
            .Frames(1200)
            .Until([](PlaySession& play) {
                const WorldObjects objects = ObjectsOf(play);
                return !objects.models.empty() && !objects.incoming.empty();
            })
            .Check([](PlaySession& play) {
                GuestBlock state = play.State();
                const WorldObjects objects = ObjectsOf(play);
                const GuestAddr vertices = state[gs::SurfaceVerticesPtr];
                const GuestAddr record = state[gs::SurfaceRecordPtr];
                int32_t placed = 0;
                for (const WorldObject* o : objects.models) {
                    const uint32_t slot = uint32_t(int32_t(o->variant)) & 0xFFu;
                    if (slot >= 1u) {
                        EXPECT_GT(int32_t(state[gs::RetainedCounts][slot - 1]), 0)
                            << "slot " << slot << " holds its model before the pass draws it";
                    }
                    // Models of one copy stand on the surface point of their contact position.
                    const int32_t kind = int32_t(o->variant) >> 16;
                    const bool single =
                        kind == 0 || kind == 3 || kind == 4 || (kind == 7 && o->countdown == 0);
                    if (o->onSurface == 1 && single && slot >= 1u && float(o->position[1]) < 1.0f) {
                        const WorldVec want =
                            World_SurfacePointOf(World_Load(o->contactPosition), vertices, record);
                        EXPECT_NEAR(float(o->drawnPoint[0]), want.x, 1e-3f);
                        EXPECT_NEAR(float(o->drawnPoint[1]), want.y, 1e-3f);
                        EXPECT_NEAR(float(o->drawnPoint[2]), want.z, 1e-3f);
                        ++placed;
                    }
                }
                int32_t incoming = 0;
                for (const WorldObject* o : objects.incoming)
                    incoming += IncomingPoints(*o);
                EXPECT_GT(incoming, 0) << "incoming objects with points to show";
                uint32_t largest = 0;
                for (const gpu::RecordedDraw& d : play.LastFrame().draws)
                    if (d.topology == gpu::Topology::Points)
                        largest = std::max(largest, d.vertexCount);
                EXPECT_GE(largest, uint32_t(incoming + objects.modelPoints + 1))
                    << "one point batch with the incoming objects and the models' points";
                // Once the player's trails are made, its bead chains pull the
                // streamer trails: trails 3 and 4 along the surface normal, 5 to 8
                // turned from it.
                const GuestAddr avatar = state[gs::PlayerAvatarPtr];
                if (avatar != 0u && int32_t(state[gs::GamePhase]) != 3) {
                    const auto* trails =
                        Memory().as<Trail>(avatar + uint32_t(offsetof(PlayerAvatar, trails)));
                    if (trails[0].points != 0u && trails[3].points != 0u) {
                        EXPECT_EQ(float(trails[3].gravity[0]), float(trails[4].gravity[0]));
                        EXPECT_NE(float(trails[5].gravity[0]), float(trails[3].gravity[0]))
                            << "pulls set by the chains";
                    }
                }
                EXPECT_GT(placed, 0) << "models stood on the surface";
            }));
}

// The award the script has the world announce; the sample levels do not
// reach it in the frames the script plays.
constexpr int32_t kScriptAward = 12;

int32_t FrontEndWord(size_t offset)
{
    return Memory().read<int32_t>(fe::FrontEndBlock::At(offset));
}

int32_t FrontEndScreen()
{
    return Memory().read<int32_t>(FrontEnd_ScreenAddr());
}

FrontEndContext* Context(PlaySession& play)
{
    GuestBlock state = play.State();
    return state ? Memory().as<FrontEndContext>(state[gs::FrontEndContextPtr]) : nullptr;
}

// From the options menu (help selected): the help pages with their paging,
// then the controller set-up, whose START stores the assignment; both come
// back to the options menu, which is left on its controller entry.
void AddHelpAndControlsCheckpoints(std::vector<Step>& script)
{
    script.push_back(
        Step("A opens the help pages").Press(input::kButtonA).Frames(2).Check([](PlaySession&) {
            EXPECT_EQ(FrontEndScreen(), 27);
        }));
    script.push_back(Step("the right shoulder turns the page")
                         .Press(input::kRightShoulder)
                         .Frames(2)
                         .Check([](PlaySession&) {
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, helpFirstLine)),
                                       1);
                         }));
    script.push_back(Step("B goes back to the options menu")
                         .Press(input::kButtonB)
                         .Frames(2)
                         .Check([](PlaySession&) {
                             EXPECT_EQ(FrontEndScreen(), 24);
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, helpFirstLine)),
                                       0);
                         }));
    script.push_back(Step("down on the options menu").Press(input::kDpadDown).Frames(2));
    script.push_back(Step("A opens the controller set-up")
                         .Press(input::kButtonA)
                         .Frames(2)
                         .Check([](PlaySession&) {
                             EXPECT_EQ(FrontEndScreen(), 28);
                             EXPECT_EQ(int32_t(fe::Screens().controlSlots[7]), 4)
                                 << "the profile's assignment";
                         }));
    script.push_back(Step("START keeps the assignment and returns to the options menu")
                         .Press(input::kStart)
                         .Frames(10)
                         .Until([](PlaySession&) { return FrontEndScreen() == 24; })
                         .Check([](PlaySession& play) {
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), 1);
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(fe->profile.actionControl[1], 5);
                         }));
}

// The run ends in a game over: the results screen uploads the score through
// the session chain and saves the profile; leaving it, the main menu opens
// the leaderboards, where the run's score stands.
void AddResultsCheckpoints(std::vector<Step>& script)
{
    auto score = std::make_shared<int32_t>(0);
    script.push_back(
        Step("the last life is lost: the results screen shows").Check([](PlaySession& play) {
            play.State()[gs::Lives] = 0;
        }));
    script.push_back(TheResultsUploadTheScore(40, score));
    script.push_back(Step("B leaves the results for the main menu")
                         .Press(input::kButtonB)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseTitleMenu); })
                         .Check([](PlaySession&) { EXPECT_EQ(FrontEndScreen(), 0); }));
    script.push_back(
        Step("down to the leaderboards").Press(input::kDpadDown).Frames(2).Check([](PlaySession&) {
            EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), 1);
        }));
    script.push_back(Step("A opens the leaderboards, which hold the run's score")
                         .Press(input::kButtonA)
                         .Frames(20)
                         .Until([](PlaySession&) { return FrontEndScreen() == 5; })
                         .Check([score](PlaySession&) {
                             const fe::OnlineGlobals& o = fe::Online();
                             ASSERT_GE(o.rowCount, 1);
                             const int32_t own = o.selectedRow;
                             ASSERT_GE(own, 0);
                             const GuestAddr view =
                                 Memory().read<uint32_t>(uint32_t(o.statsResults) + 4);
                             const GuestAddr row =
                                 Memory().read<uint32_t>(view + 12) + 48u * uint32_t(own);
                             EXPECT_EQ(Memory().read<uint64_t>(row), sys::GetUser(0).playerId);
                             EXPECT_EQ(Memory().read<int64_t>(row + 16), *score);
                         }));
    script.push_back(
        Step("B returns to the main menu").Press(input::kButtonB).Frames(2).Check([](PlaySession&) {
            EXPECT_EQ(FrontEndScreen(), 0);
        }));
}

// Prepared states: every test case launches the title afresh and plays to
// where its checkpoints begin. A wait that another case checks in full is
// shortened: the splash pictures are put at their last frames.
void FrontEndWordSet(size_t offset, int32_t value)
{
    Memory().write<int32_t>(fe::FrontEndBlock::At(offset), value);
}

Step SplashAtItsEnd()
{
    return Step("prepared: the splash pictures at their last frames")
        .Frames(10)
        .Until([](PlaySession&) {
            return FrontEndWord(offsetof(fe::FrontEndGlobals, splashStarted)) != 0;
        })
        .Check([](PlaySession&) {
            FrontEndWordSet(offsetof(fe::FrontEndGlobals, splashTimerA), 1);
            FrontEndWordSet(offsetof(fe::FrontEndGlobals, splashTimerB), 2);
        });
}

Step TitleScreenOpensTheMainMenu()
{
    return Step("A on the title screen reads the profile and opens the main menu")
        .Press(input::kButtonA)
        .Frames(10)
        .Until([](PlaySession&) { return FrontEndScreen() == 0; })
        .Check([](PlaySession& play) {
            EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, request)), 0);
            EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), 0) << "Play is selected";
            EXPECT_TRUE(InPhase(play, PhaseTitleMenu));
        });
}

Step TitleScreenWaits(int32_t frames)
{
    return Step("the splash pictures run out and the title screen waits for a button")
        .Frames(frames)
        .Until([](PlaySession&) { return FrontEndScreen() == 990; })
        .Check([](PlaySession& play) { EXPECT_TRUE(InPhase(play, PhaseTitleMenu)); });
}

// The main menu, reached as a player reaches it with the splash shortened.
std::vector<Step> ToTheMainMenu()
{
    return {SplashAtItsEnd(), TitleScreenWaits(10), TitleScreenOpensTheMainMenu()};
}

// From the main menu (Play selected) into level 1.
void AddMainMenuToLevelOne(std::vector<Step>& script)
{
    script.push_back(Step("Play on the main menu reads the profile and opens the start choice")
                         .Press(input::kButtonA)
                         .Frames(10)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseStartChoice); }));
    script.push_back(Step("A on the start choice opens the level select")
                         .Press(input::kButtonA)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseLevelSelect); }));
    script.push_back(Step("A on the level select starts playing level 1")
                         .Press(input::kButtonA)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhasePlaying); })
                         .Check([](PlaySession& play) {
                             EXPECT_TRUE(MainSetHas(play, 14))
                                 << "the level's scene holds the world";
                         }));
}

Step TheLevelPlays()
{
    return Step("the level plays").Frames(3).Check([](PlaySession& play) {
        EXPECT_TRUE(InPhase(play, PhasePlaying));
        play.State()[gs::RegisteredType14Element] = 0u;
    });
}

std::vector<Step> TheTitleAndItsGeometry()
{
    std::vector<Step> script;
    script.push_back(
        Step("the main layer set is built and the title phase runs").Check([](PlaySession& play) {
            EXPECT_FALSE(MainSetTypes(play).empty()) << "no layer in the main set";
            EXPECT_TRUE(MainSetHas(play, 0)) << "a layer clock";
            EXPECT_TRUE(InPhase(play, PhaseTitleMenu));
            GuestBlock state = play.State();
            EXPECT_EQ(uint32_t(state[gs::CurrentLayerSet]), state.address() + gs::MainLayerSet)
                << "the main set ran";
        }));
    script.push_back(Step("the title waits for the player").Frames(3).Check([](PlaySession& play) {
        EXPECT_TRUE(InPhase(play, PhaseTitleMenu));
    }));
    AddGeometryCheckpoints(script);
    return script;
}

std::vector<Step> TheSplashToTheMainMenu()
{
    Step splash = TheSplashRunsOut();
    splash.Check([](PlaySession& play) { EXPECT_TRUE(InPhase(play, PhaseTitleMenu)); });
    return {splash, TitleScreenOpensTheMainMenu()};
}

std::vector<Step> TheOptionsMenu()
{
    std::vector<Step> script = ToTheMainMenu();
    for (int i = 1; i <= 3; ++i)
        script.push_back(Step("down on the main menu moves to entry " + std::to_string(i))
                             .Press(input::kDpadDown)
                             .Frames(2)
                             .Check([i](PlaySession&) {
                                 EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), i);
                             }));
    script.push_back(
        Step("A opens the options menu").Press(input::kButtonA).Frames(2).Check([](PlaySession&) {
            EXPECT_EQ(FrontEndScreen(), 24);
        }));
    AddHelpAndControlsCheckpoints(script);
    script.push_back(Step("down on the options menu").Press(input::kDpadDown).Frames(2));
    script.push_back(
        Step("A opens the audio settings").Press(input::kButtonA).Frames(2).Check([](PlaySession&) {
            EXPECT_EQ(FrontEndScreen(), 26);
        }));
    script.push_back(Step("right raises the sound volume")
                         .Press(input::kDpadRight)
                         .Frames(2)
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), 1);
                             EXPECT_EQ(fe->profile.volumeOption, 6)
                                 << "one step up from the default";
                         }));
    script.push_back(Step("B writes the settings and returns to the options menu")
                         .Press(input::kButtonB)
                         .Frames(10)
                         .Until([](PlaySession&) { return FrontEndScreen() == 24; })
                         .Check([](PlaySession&) {
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), 2);
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, request)), 0);
                         }));
    script.push_back(Step("B leaves the options menu for the main menu")
                         .Press(input::kButtonB)
                         .Frames(2)
                         .Check([](PlaySession&) {
                             EXPECT_EQ(FrontEndScreen(), 0);
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)), 0);
                         }));
    return script;
}

std::vector<Step> TheLevelDrawsAndPauses()
{
    std::vector<Step> script = ToTheMainMenu();
    AddMainMenuToLevelOne(script);
    script.push_back(TheLevelPlays());
    script.push_back(Step("the world element steps while playing").Check(WorldElementRan));
    AddPlayfieldCheckpoints(script);
    AddWorldDrawCheckpoints(script);
    AddWorldObjectDrawCheckpoints(script);
    script.push_back(
        Step("Start pauses the world")
            .Press(input::kStart)
            .Frames(3)
            .Until([](PlaySession& play) { return InPhase(play, PhasePause); })
            .Check([](PlaySession& play) { EXPECT_EQ(play.State()[gs::WorldPaused], 1); }));
    script.push_back(
        Step("the pause holds on the pause menu").Frames(3).Check([](PlaySession& play) {
            EXPECT_TRUE(InPhase(play, PhasePause));
            EXPECT_EQ(play.State()[gs::WorldPaused], 1);
            EXPECT_EQ(FrontEndScreen(), 25);
        }));
    script.push_back(Step("Start resumes play")
                         .Press(input::kStart)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhasePlaying); })
                         .Check([](PlaySession& play) {
                             EXPECT_EQ(play.State()[gs::WorldPaused], 0);
                             play.State()[gs::RegisteredType14Element] = 0u;
                         }));
    script.push_back(Step("the world element steps again after the pause").Check(WorldElementRan));
    return script;
}

std::vector<Step> TheAwardTheScoreAndTheResults()
{
    std::vector<Step> script = ToTheMainMenu();
    AddMainMenuToLevelOne(script);
    script.push_back(TheLevelPlays());
    script.push_back(
        Step("an award event queues its award as the world does").Check([](PlaySession& play) {
            FrontEndContext* fe = Context(play);
            ASSERT_NE(fe, nullptr);
            AwardEntry& entry = fe->awardQueue[kScriptAward - 1];
            entry.controller = int32_t(fe->activeUser);
            entry.award = kScriptAward;
            fe->awardCount = fe->awardCount + 1;
        }));
    script.push_back(Step("the online step writes the award and the queue drains")
                         .Frames(10)
                         .Until([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             return fe && fe->awardCount == 0 && fe->requestInFlight == 0;
                         })
                         .Check([](PlaySession&) {
                             // The awards overlay (F7) and the toast show the signed-in
                             // profile with the award unlocked.
                             kernel::KernelState* kernel = kernel::CurrentKernelState();
                             ASSERT_NE(kernel, nullptr);
                             const auto shown = kernel->achievement_manager()->Current();
                             EXPECT_TRUE(shown.signed_in);
                             EXPECT_EQ(shown.profile, sys::GetUser(0).name);
                             EXPECT_TRUE(std::any_of(shown.awards.begin(), shown.awards.end(),
                                                     [](const kernel::Achievement& a) {
                                                         return a.id == uint32_t(kScriptAward) &&
                                                                a.unlocked &&
                                                                a.name == "NINE AND NINE";
                                                     }));
                             // Every award of the title's list shows, unlocked or not.
                             EXPECT_EQ(shown.awards.size(), 12u);
                         }));
    script.push_back(Step("the player is set up in the level").Check([](PlaySession& play) {
        EXPECT_TRUE(MainSetHas(play, 13));
        EXPECT_NE(uint32_t(play.State()[gs::PlayerAvatarPtr]), 0u)
            << "the player's record is published";
        play.State()[gs::Score] = 1234;
    }));
    script.push_back(
        Step("the score panel counts up to the score").Frames(12).Check(PanelShowsTheScore));
    AddResultsCheckpoints(script);
    return script;
}

// A run on level 1: steering, the guns, the world's scoring and hits, and the
// end of the run. Steps that need an event the level would bring in its own
// time (a target in the line of fire, a projectile reaching the player) move
// the world's object there and let the game do the rest.
PlayerAvatar* Player(PlaySession& play)
{
    const uint32_t avatar = play.State()[gs::PlayerAvatarPtr];
    return avatar != 0 ? Memory().as<PlayerAvatar>(avatar) : nullptr;
}

// The objects of a world list, in order.
std::vector<WorldObject*> WorldList(PlaySession& play, vell::be<uint32_t> WorldHeader::*list)
{
    std::vector<WorldObject*> objects;
    const uint32_t header = play.State()[gs::WorldHeaderPtr];
    if (header == 0)
        return objects;
    for (uint32_t o = Memory().as<WorldHeader>(header)->*list; o != 0 && objects.size() < 4096;
         o = Memory().as<WorldObject>(o)->next)
        objects.push_back(Memory().as<WorldObject>(o));
    return objects;
}

// The translation row of the camera's published view.
std::array<float, 3> CameraPlace(PlaySession& play)
{
    GuestBlock state = play.State();
    return {state[gs::CameraView][12], state[gs::CameraView][13], state[gs::CameraView][14]};
}

// Waits for the player to arrive on the level: the world's intro, or with
// hurry the intro's last step at once.
void AddArrivalSteps(std::vector<Step>& script, bool hurry)
{
    if (hurry) {
        script.push_back(
            Step("the player is made for the level")
                .Frames(30)
                .Until([](PlaySession& play) {
                    PlayerAvatar* p = Player(play);
                    return p != nullptr && float(p->transitionOffset) < 0.0f;
                })
                .Check([](PlaySession& play) { Player(play)->transitionOffset = -0.001f; }));
    }
    script.push_back(Step("the player arrives").Frames(120).Until([](PlaySession& play) {
        PlayerAvatar* p = Player(play);
        return p != nullptr && float(p->transitionOffset) == 0.0f;
    }));
}

std::vector<Step> StartLevelOne(bool hurry = false)
{
    std::vector<Step> script = {SplashAtItsEnd()};
    script.push_back(
        Step("the title screen waits for a button").Frames(200).Until([](PlaySession&) {
            return FrontEndScreen() == 990;
        }));
    script.push_back(
        Step("A opens the main menu").Press(input::kButtonA).Frames(10).Until([](PlaySession&) {
            return FrontEndScreen() == 0;
        }));
    script.push_back(Step("Play opens the start choice")
                         .Press(input::kButtonA)
                         .Frames(10)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseStartChoice); }));
    script.push_back(Step("A opens the level select")
                         .Press(input::kButtonA)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhaseLevelSelect); }));
    script.push_back(
        Step("A starts level 1").Press(input::kButtonA).Frames(3).Until([](PlaySession& play) {
            return InPhase(play, PhasePlaying);
        }));
    AddArrivalSteps(script, hurry);
    return script;
}

// X on the start choice starts the timed variant of level 1; while its clock
// runs a charged player's charge marker stands at the charge's depth with its
// picture, file texture 13.
std::vector<Step> TimedLevelShowsTheChargeMarker()
{
    const std::vector<Step> toLevel = StartLevelOne();
    std::vector<Step> script(toLevel.begin(), toLevel.begin() + 4); // to the start choice
    script.push_back(Step("X on the start choice starts the timed level")
                         .Press(input::kButtonX)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhasePlaying); }));
    script.push_back(toLevel.back()); // the player arrives
    script.push_back(Step("the player charges").Check([](PlaySession& play) {
        EXPECT_GE(int32_t(play.State()[gs::LevelTimer]), 0) << "the level's clock runs";
        avatar::Charge(*Player(play)) = 2.5f;
        WorldDraw_ClearStepCounts();
    }));
    script.push_back(
        Step("the charge marker shows how far the charge reaches").Check([](PlaySession& play) {
            EXPECT_EQ(WorldDraw_StepCount(WorldDrawStep::ChargeMarker), 1);
            GuestBlock state = play.State();
            ASSERT_GT(int32_t(state[gs::FileTextureCount]), 13);
            EXPECT_NE(uint32_t(state[gs::FileTextureHandles][13]), 0u)
                << "the marker's picture is loaded";
        }));
    return script;
}

void AddSteeringCheckpoints(std::vector<Step>& script)
{
    struct Seen {
        float x = 0;
        std::array<float, 3> camera{};
    };
    auto seen = std::make_shared<Seen>();
    auto remember = [seen](PlaySession& play) {
        PlayerAvatar* p = Player(play);
        ASSERT_NE(p, nullptr) << "the player's record is published";
        seen->x = p->slotPosition[0].x;
        seen->camera = CameraPlace(play);
    };
    script.push_back(Step("the player is in the level").Check(remember));
    script.push_back(Step("the stick to the right steers the player right")
                         .Stick(32767)
                         .Frames(15)
                         .Check([seen, remember](PlaySession& play) {
                             EXPECT_GT(float(Player(play)->slotPosition[0].x), seen->x + 0.05f);
                             EXPECT_NE(CameraPlace(play), seen->camera)
                                 << "the camera follows the player";
                             remember(play);
                         }));
    script.push_back(Step("the stick to the left steers the player back")
                         .Stick(-32767)
                         .Frames(15)
                         .Check([seen, remember](PlaySession& play) {
                             EXPECT_LT(float(Player(play)->slotPosition[0].x), seen->x - 0.05f);
                             EXPECT_NE(CameraPlace(play), seen->camera)
                                 << "the camera follows the player";
                             remember(play);
                         }));
}

void AddFiringAndScoringCheckpoints(std::vector<Step>& script)
{
    script.push_back(Step("the guns fire shots with their cue into the world")
                         .Frames(30)
                         .Until([](PlaySession& play) {
                             bool gun[3] = {};
                             for (const WorldObject* shot :
                                  WorldList(play, &WorldHeader::shotsActive))
                                 if (shot->subState >= 0 && shot->subState <= 2 &&
                                     shot->motionMode == (shot->subState > 0 ? 1 : 0))
                                     gun[int32_t(shot->subState)] = true;
                             // Gun shots (guns 1 and 2) are the ones fired with cue 52.
                             return gun[1] && gun[2];
                         }));
    struct Hit {
        int32_t scoreBefore = 0;
        uint32_t target = 0;
        int32_t type = -1; // the target's type when it was put in the shot's line
    };
    auto hit = std::make_shared<Hit>();
    script.push_back(Step("with the multiplier at 2").Check([hit](PlaySession& play) {
        GuestBlock state = play.State();
        state[gs::Multiplier] = 2;
        hit->scoreBefore = state[gs::Score];
        EXPECT_EQ(float(phases::Phase_Globals().scoreFactor), 1.0f)
            << "level 1 scores without a factor";
    }));
    // Each frame the first target that pays is put just ahead of a gun shot.
    script.push_back(
        Step("a shot destroys a target in its line")
            .Frames(60)
            .Until([hit](PlaySession& play) {
                if (int32_t(play.State()[gs::Score]) != hit->scoreBefore)
                    return true;
                WorldObject* shot = nullptr;
                for (WorldObject* o : WorldList(play, &WorldHeader::shotsActive))
                    if (o->subState > 0 && float(o->position[1]) > 0.2f &&
                        float(o->position[1]) < 0.8f) {
                        shot = o;
                        break;
                    }
                WorldObject* target = nullptr;
                for (WorldObject* o : WorldList(play, &WorldHeader::targetsActive))
                    if (o->type >= 0 && o->type < 12 &&
                        img::TargetScoreTable[uint32_t(int32_t(o->type))] > 0) {
                        target = o;
                        break;
                    }
                if (shot == nullptr || target == nullptr)
                    return false;
                hit->target = uint32_t(reinterpret_cast<uint8_t*>(target) - Memory().base());
                hit->type = target->type;
                const float lane = float(target->contactPosition[0]) - float(target->position[0]);
                for (int k = 0; k < 3; ++k)
                    target->velocity[k] = 0.0f;
                target->position[0] = float(shot->position[0]) - lane;
                target->position[1] = float(shot->position[1]) + 2.0f * float(shot->velocity[1]);
                for (int k = 0; k < 3; ++k)
                    target->contactPosition[k] = float(target->position[k]);
                return false;
            })
            .Check([hit](PlaySession& play) {
                GuestBlock state = play.State();
                ASSERT_NE(hit->target, 0u);
                ASSERT_TRUE(hit->type >= 0 && hit->type < 12) << hit->type;
                // It pays as its own type, or as type 1 when shot soon after it
                // arrived (its record may already hold a new target by now).
                const int32_t paid = int32_t(state[gs::Score]) - hit->scoreBefore;
                EXPECT_THAT(paid, ::testing::AnyOf(img::TargetScoreTable[uint32_t(hit->type)] * 2,
                                                   img::TargetScoreTable[1] * 2))
                    << "the target's points times the multiplier";
            }));
}

// Puts the first of the world's projectiles that can strike the player on it.
bool StrikeThePlayer(PlaySession& play)
{
    PlayerAvatar* p = Player(play);
    if (p == nullptr || int32_t(p->spawnProtection) > 0 ||
        int32_t(play.State()[gs::PlayerHitState]) != 0)
        return false;
    for (WorldObject* o : WorldList(play, &WorldHeader::projectilesActive)) {
        if (o->type != 0 && o->type != 2 && o->type != 3)
            continue;
        o->position[0] = float(p->displayed.x);
        o->position[1] = float(p->displayed.y);
        o->position[2] = float(p->displayed.z);
        for (int k = 0; k < 3; ++k)
            o->velocity[k] = 0.0f;
        return true;
    }
    // None in flight: a live target fires one, as targets do by chance, for
    // the next frame to bring.
    const std::vector<WorldObject*> targets = WorldList(play, &WorldHeader::targetsActive);
    if (!targets.empty())
        World_TargetFire(*targets.front(), play.State()[gs::WorldHeaderPtr], 1, 0);
    return false;
}

// The camera runs a struck player's down timer only while the player has its
// first trail, which the world draw pass makes; until it does, a struck player
// stays struck and the steps after the hit check only the hit.
bool PlayerCanGoDown(PlaySession& play)
{
    PlayerAvatar* p = Player(play);
    return p != nullptr && p->trails[0].points != 0u;
}

// Prepared state: the protection a player has after (re)appearing, at its
// last frame, so a strike need not wait for it to run out.
Step ProtectionAtItsEnd()
{
    return Step("prepared: the player's spawn protection at its last frame")
        .Check([](PlaySession& play) {
            PlayerAvatar* p = Player(play);
            ASSERT_NE(p, nullptr);
            p->spawnProtection = std::min<int32_t>(p->spawnProtection, 1);
        });
}

void AddLivesCheckpoints(std::vector<Step>& script)
{
    auto lives = std::make_shared<int32_t>(0);
    script.push_back(ProtectionAtItsEnd());
    script.push_back(Step("a projectile reaches the player")
                         .Frames(300)
                         .Until([lives](PlaySession& play) {
                             if (int32_t(play.State()[gs::PlayerHitState]) != 0)
                                 return true;
                             *lives = play.State()[gs::Lives];
                             StrikeThePlayer(play);
                             return false;
                         })
                         .Check([](PlaySession& play) {
                             EXPECT_EQ(int32_t(play.State()[gs::PlayerHitState]), 2)
                                 << "the player is struck";
                             EXPECT_GT(float(Player(play)->downRate), 0.0f) << "and goes down";
                         }));
    script.push_back(
        Step("the struck player is down and loses a life")
            .Frames(120)
            .Until([lives](PlaySession& play) {
                return !PlayerCanGoDown(play) || int32_t(play.State()[gs::Lives]) != *lives;
            })
            .Check([lives](PlaySession& play) {
                ASSERT_TRUE(PlayerCanGoDown(play)) << "the player's record and trails are there";
                GuestBlock state = play.State();
                EXPECT_EQ(int32_t(state[gs::Lives]), *lives - 1);
                EXPECT_EQ(int32_t(state[gs::PlayerHitState]), 0) << "the player is back in play";
                EXPECT_TRUE(InPhase(play, PhasePlaying));
                state[gs::Lives] = 1;
            }));
    script.push_back(ProtectionAtItsEnd());
    script.push_back(Step("a projectile reaches the player on the last life")
                         .Frames(300)
                         .Until([](PlaySession& play) {
                             if (!PlayerCanGoDown(play) || int32_t(play.State()[gs::Lives]) == 0)
                                 return true;
                             StrikeThePlayer(play);
                             return false;
                         })
                         .Check([](PlaySession& play) {
                             ASSERT_TRUE(PlayerCanGoDown(play))
                                 << "the player's record and trails are there";
                             // Set to 200 by the loss; the phase machine counts down from the same
                             // frame.
                             EXPECT_GE(int32_t(Player(play)->deathCountdown), 199)
                                 << "the run ends after 200 frames";
                             EXPECT_TRUE(InPhase(play, PhasePlaying));
                             Player(play)->deathCountdown =
                                 3; // the rest of the wait is the phase machine's count
                         }));
    script.push_back(
        Step("losing the last life ends the run").Frames(10).Until([](PlaySession& play) {
            return !PlayerCanGoDown(play) || InPhase(play, PhaseGameOver);
        }));
}

// Every frame of the run so far drew something: no frame went out black.
Step EveryFrameDrew()
{
    return Step("every frame of the run draws").Check([](PlaySession& play) {
        const std::vector<FrameRecord>& frames = play.AllFrames();
        ASSERT_FALSE(frames.empty());
        for (size_t f = 0; f < frames.size(); ++f)
            ASSERT_GT(frames[f].draws, 0u) << "frame " << f + 1 << " of " << frames.size();
    });
}

std::vector<Step> SteerShootAndScore()
{
    std::vector<Step> script = StartLevelOne(true);
    AddSteeringCheckpoints(script);
    AddFiringAndScoringCheckpoints(script);
    script.push_back(EveryFrameDrew());
    return script;
}

std::vector<Step> StruckToTheEndOfTheRun()
{
    std::vector<Step> script = StartLevelOne(true);
    AddLivesCheckpoints(script);
    script.push_back(EveryFrameDrew());
    return script;
}

// The surface profiles of the sample levels' scenes, levels 1 to 10.
constexpr int32_t kLevelProfiles[10][2] = {{1, 1}, {2, 2}, {3, 1}, {1, 3}, {2, 1},
                                           {0, 2}, {3, 3}, {2, 3}, {3, 2}, {1, 2}};

// The main set shows the scene of a level (its surface stands on the level's
// profiles).
Step::Condition LevelSceneOnShow(int32_t level)
{
    return [level](PlaySession& play) {
        const Element* surface = MainSetElement(play, 10);
        return surface != nullptr && int32_t(surface->IntValue[0]) == kLevelProfiles[level][0] &&
               int32_t(surface->IntValue[1]) == kLevelProfiles[level][1];
    };
}

// The level select steps through the levels' scenes, each on a surface of its
// own with the world and the camera.
std::vector<Step> TheLevelScenes()
{
    std::vector<Step> script = StartLevelOne();
    script.erase(script.end() - 2, script.end()); // stay on the level select
    script.push_back(
        Step("the level select shows level 1's scene").Frames(5).Until(LevelSceneOnShow(0)));
    for (int32_t level = 1; level < 10; ++level)
        script.push_back(
            Step("right on the level select shows the scene of level " + std::to_string(level + 1))
                .Press(input::kDpadRight)
                .Frames(5)
                .Until(LevelSceneOnShow(level))
                .Check([](PlaySession& play) {
                    EXPECT_TRUE(MainSetHas(play, 14)) << "the scene holds the world";
                    EXPECT_TRUE(MainSetHas(play, 18)) << "and the camera over its surface";
                }));
    script.push_back(EveryFrameDrew());
    return script;
}

// The ninth level (the last a new player may start), chosen as the level
// select's start: its script releases letters A, C, E, G, J, L and N, so
// targets of the seven types that land from a letter arrive (a type 0 may
// have become a type 1 already).
constexpr int32_t kNinthLevelTypes[] = {0, 2, 7, 8, 9, 10, 11};

std::vector<Step> TheNinthLevel()
{
    std::vector<Step> script = StartLevelOne();
    script.erase(script.end() - 3, script.end()); // on the start choice
    script.back().Check([](PlaySession&) {
        phases::Phase_Globals().startLevel = 8;
        phases::Phase_Globals().selectCursor = 8;
    });
    script.push_back(Step("A opens the level select on the ninth level")
                         .Press(input::kButtonA)
                         .Frames(5)
                         .Until([](PlaySession& play) {
                             return InPhase(play, PhaseLevelSelect) && LevelSceneOnShow(8)(play);
                         }));
    script.push_back(Step("A starts the ninth level on its own scene")
                         .Press(input::kButtonA)
                         .Frames(3)
                         .Until([](PlaySession& play) { return InPhase(play, PhasePlaying); })
                         .Check([](PlaySession& play) { EXPECT_TRUE(LevelSceneOnShow(8)(play)); }));
    auto seen = std::make_shared<std::set<int32_t>>();
    script.push_back(
        Step("the level's targets of seven types land")
            .Frames(900)
            .Until([seen](PlaySession& play) {
                play.State()[gs::Lives] = 3; // the run goes on whatever strikes the player
                // The targets seen are cleared as the guns would clear them, so the
                // live-target limit lets the later ones launch.
                for (WorldObject* target : WorldList(play, &WorldHeader::targetsActive)) {
                    seen->insert(target->type == 1 ? 0 : int32_t(target->type));
                    target->health = 0;
                }
                return std::includes(seen->begin(), seen->end(), std::begin(kNinthLevelTypes),
                                     std::end(kNinthLevelTypes));
            }));
    script.push_back(EveryFrameDrew());
    return script;
}

// Levels cleared by the world's own outro: the clear flag raised and the
// progress set just short of the world's complete mark. The tally shows the
// levels left before the interlude; the level-end timer is then run out.
void AddLevelClearedSteps(std::vector<Step>& script, int32_t level, int32_t countdownAfter)
{
    const std::string name = "level " + std::to_string(level);
    script.push_back(Step(name + " is cleared").Check([level](PlaySession& play) {
        ASSERT_TRUE(InPhase(play, PhasePlaying));
        ASSERT_EQ(play.State()[gs::LevelNumber], level);
        PlayerAvatar* p = Player(play);
        ASSERT_NE(p, nullptr);
        p->levelEndWord = 1;
        p->transitionOffset = img::ProgressCompleteMark() - 0.05f;
    }));
    script.push_back(Step(name + "'s tally counts toward the interlude")
                         .Frames(30)
                         .Until([](PlaySession& play) {
                             PlayerAvatar* p = Player(play);
                             return p != nullptr && int32_t(p->levelEndTimer) > 0;
                         })
                         .Check([countdownAfter](PlaySession& play) {
                             EXPECT_EQ(play.State()[gs::InterludeCountdown], countdownAfter);
                             Player(play)->levelEndTimer = 400;
                         }));
}

bool SetPieceRuns(PlaySession& play)
{
    return InPhase(play, PhaseInterlude) && MainSetHas(play, 24) &&
           uint32_t(set_piece::State().creatureBlock) != 0;
}

// A run from level 1: two cleared levels bring the interlude, whose set piece
// plays until its creature falls out; the third level follows, and the game
// over's results name it.
std::vector<Step> TwoLevelsAndAnInterlude()
{
    std::vector<Step> script = StartLevelOne(true);
    AddLevelClearedSteps(script, 1, 1);
    script.push_back(Step("level 2 starts").Frames(30).Until([](PlaySession& play) {
        return InPhase(play, PhasePlaying) && play.State()[gs::LevelNumber] == 2;
    }));
    AddArrivalSteps(script, true);
    AddLevelClearedSteps(script, 2, 0);
    script.push_back(Step("the interlude shows the set piece")
                         .Frames(30)
                         .Until(SetPieceRuns)
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_NE(fe->worldReadyOverride, 0) << "the stage is running";
                             EXPECT_NE(fe->worldReadyOverride, 3);
                             EXPECT_EQ(play.State()[gs::InterludeCountdown], 4)
                                 << "the next one after four levels";
                             EXPECT_EQ(play.State()[gs::ScenePairs][0], 4)
                                 << "the first interlude's block";
                             EXPECT_EQ(play.State()[gs::ScenePairs][1], 0) << "of bank 0";
                         }));
    script.push_back(Step("the set piece's passes draw").Frames(3).Check([](PlaySession& play) {
        EXPECT_TRUE(SetPieceRuns(play));
        EXPECT_EQ(int32_t(set_piece::State().level), 1);
        EXPECT_GT(play.StepFrames().back().draws, 0u);
    }));
    // A player who misses every item: the lanes go dark, the creature falls.
    script.push_back(Step("the lanes go dark").Check([](PlaySession&) {
        for (int32_t lane = 0; lane < set_piece::kLanes; ++lane)
            set_piece::State().lanes[lane].heat = 0.0f;
    }));
    script.push_back(Step("the creature falls out and level 3 follows")
                         .Frames(200)
                         .Until([](PlaySession& play) {
                             return InPhase(play, PhasePlaying) &&
                                    play.State()[gs::LevelNumber] == 3;
                         })
                         .Check([](PlaySession& play) {
                             FrontEndContext* fe = Context(play);
                             ASSERT_NE(fe, nullptr);
                             EXPECT_EQ(fe->interludesCompleted, 1);
                             EXPECT_FALSE(MainSetHas(play, 24));
                             WorldElementRan(play);
                         }));
    script.push_back(Step("the last life is lost on level 3").Check([](PlaySession& play) {
        play.State()[gs::Lives] = 0;
    }));
    script.push_back(Step("the results name level 3")
                         .Frames(40)
                         .Until([](PlaySession&) { return FrontEndScreen() == 30; })
                         .Check([](PlaySession& play) {
                             EXPECT_TRUE(InPhase(play, PhaseGameOver));
                             EXPECT_EQ(FrontEndWord(offsetof(fe::FrontEndGlobals, resultLevel)), 2);
                         }));
    script.push_back(EveryFrameDrew());
    return script;
}

// Warnings that name a fault of the sample data: a model drawn from a retained
// slot before anything was recorded into it (each such frame waits 20 ms), or a
// cue the sound bank does not hold.
std::vector<std::string> ContentFaults(const std::vector<std::string>& warnings)
{
    std::vector<std::string> faults;
    for (const std::string& line : warnings)
        if (line.find("drawn while empty") != std::string::npos ||
            line.find("asked of a sound bank") != std::string::npos)
            faults.push_back(line);
    return faults;
}

// One case per stretch of play: each starts the title afresh and plays to its
// first checkpoint (see the prepared states above). A second start in the same
// case needs a UI context of its own (the first one's loop has ended).
void Play(ScriptedPlay& test, std::vector<Step> script,
          ui::SDLWindowedAppContext* context = nullptr)
{
    ScriptRunner runner(context != nullptr ? *context : test.context(), test.paths());
    runner.Run(script);
    EXPECT_THAT(test.Lines(spdlog::level::err), IsEmpty());
    EXPECT_THAT(ContentFaults(test.Lines(spdlog::level::warn)), IsEmpty());
}

TEST_F(ScriptedPlay, TheTitleBuildsItsLayersAndEachGeometryTypeDraws)
{
    Play(*this, TheTitleAndItsGeometry());
}

TEST_F(ScriptedPlay, TheSplashPicturesRunOutToTheTitleScreenAndTheMainMenu)
{
    // The sound manager names each cue it starts at the debug level.
    RegisterLogLevelCallback();
    cvar::SetFlag("log_level", "debug", cvar::FlagSource::Runtime);
    Play(*this, TheSplashToTheMainMenu());
    // The splash starts its sound once, as its picture begins to fade in.
    const std::vector<std::string> debug = Lines(spdlog::level::debug);
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "Cue 47 plays"), 1);
}

TEST_F(ScriptedPlay, TheOptionsMenuOpensHelpControllerSetUpAndAudioSettings)
{
    Play(*this, TheOptionsMenu());
    // The sound volume the player raised is in the profile's store once the
    // title has ended: the next start reads it.
    auto store = online::OnlineStore::Open(paths_.user_data_root / "online.db");
    ASSERT_TRUE(store);
    const auto setting = store->setting(sys::GetUser(0).playerId, 0x63E83FFF);
    ASSERT_TRUE(setting);
    ASSERT_EQ(setting->data.size(), 544u);
    EXPECT_EQ(setting->data[523], 6);

    // Started again with the profile renamed, the title reads it back when the
    // player signs in: the profile keeps its player id under the new name.
    struct DefaultNamesAfter {
        ~DefaultNamesAfter() { sys::ApplySettings({}); }
    } default_names_after;
    sys::SystemSettings renamed;
    renamed.userNames[0] = "Alice";
    sys::ApplySettings(renamed);
    std::vector<Step> again = ToTheMainMenu();
    again.push_back(Step("the restarted title holds the raised sound volume under the new name")
                        .Check([](PlaySession& play) {
                            FrontEndContext* fe = Context(play);
                            ASSERT_NE(fe, nullptr);
                            EXPECT_EQ(sys::GetUser(0).name, "Alice");
                            EXPECT_EQ(fe->profile.volumeOption, 6);
                        }));
    ui::SDLWindowedAppContext restarted;
    ASSERT_TRUE(restarted.Initialize());
    Play(*this, again, &restarted);
}

TEST_F(ScriptedPlay, FromTheMainMenuThroughTheStartChoiceAndLevelSelectToPlayPauseAndResume)
{
    Play(*this, TheLevelDrawsAndPauses());
}

TEST_F(ScriptedPlay, InTheLevelAnAwardIsStoredTheScoreShowsAndTheResultsLeadToTheLeaderboards)
{
    Play(*this, TheAwardTheScoreAndTheResults());
    // The award is in the profile's store once the title has ended.
    auto store = online::OnlineStore::Open(paths_.user_data_root / "online.db");
    ASSERT_TRUE(store);
    const auto awards = store->awards(sys::GetUser(0).playerId);
    EXPECT_TRUE(std::any_of(awards.begin(), awards.end(),
                            [](const online::StoredAward& a) { return a.id == kScriptAward; }));
}

TEST_F(ScriptedPlay, XOnTheStartChoiceStartsTheTimedLevelWhereTheChargeMarkerShows)
{
    ScriptRunner runner(context_, paths_);
    runner.Run(TimedLevelShowsTheChargeMarker());
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

// What a new player hears from the first frame into level 1, mixed by the real
// mixer in step with the game's frames (800 frames of sound a frame): two
// seconds on the title screen and the menus on the way in, over the hums, then
// five seconds of play by the bot. Nothing leaves full scale, the limiter turns
// hardly any of play down, and play stays within 10 dB RMS of the menus.
TEST_F(ScriptedPlay, FromTheMenusIntoLevelOneTheMixStaysWithinFullScaleAndNearTheMenusLevel)
{
    constexpr uint32_t kFrameSound = audio::kOutputRate / 60;
    struct Part {
        double squares = 0;
        uint64_t frames = 0;
        uint64_t limited = 0;
        float peak = 0;
        double Rms() const { return frames ? std::sqrt(squares / double(frames * 2)) : 0.0; }
    };
    Part menus, play;
    auto system = audio::AudioSystem::CreateOffline();
    system->MakeCurrent();
    std::vector<float> out(size_t(kFrameSound) * 2);
    bool titleShown = false, playing = false;
    ScriptRunner runner(context(), paths(), false);
    runner.EveryFrame([&](PlaySession& session) {
        const uint64_t before = system->mixer().limiterCounts().limitedFrames;
        system->renderOffline(out.data(), kFrameSound);
        GuestBlock state = session.State();
        playing = playing || (state && state[gs::GameMode] == kModeInGame &&
                              state[gs::GamePhase] == PhasePlaying);
        titleShown =
            titleShown || Memory().read<int32_t>(FrontEnd_ScreenAddr()) == fe_state::kTitle;
        if (!titleShown)
            return;
        Part& part = playing ? play : menus;
        for (float sample : out) {
            part.squares += double(sample) * sample;
            part.peak = std::max(part.peak, std::fabs(sample));
        }
        part.frames += kFrameSound;
        part.limited += system->mixer().limiterCounts().limitedFrames - before;
    });
    std::vector<Step> script = {TheSplashRunsOut(),
                                Step("the title screen, left alone").Frames(120)};
    for (Step& step : IntoLevel(0))
        script.push_back(std::move(step));
    script.push_back(Step("level 1, played")
                         .PlayedBy([](PlaySession& session) { return PlayBot(session, BotPlan{}); })
                         .Frames(300));
    runner.Run(script);

    ASSERT_GE(play.frames, 300u * kFrameSound);
    ASSERT_GE(menus.frames, 120u * kFrameSound);
    EXPECT_LE(menus.peak, 1.0f);
    EXPECT_LE(play.peak, 1.0f);
    EXPECT_LT(double(play.limited), 0.01 * double(play.frames)) << "the limiter seldom acts";
    EXPECT_GT(menus.Rms(), 0.0) << "the hums sound in the menus";
    EXPECT_LT(20.0 * std::log10(play.Rms() / menus.Rms()), 10.0)
        << "play " << play.Rms() << ", the menus " << menus.Rms();
}

TEST_F(ScriptedPlay, OnLevelOneThePlayerSteersShootsAndScores)
{
    Play(*this, SteerShootAndScore());
}

TEST_F(ScriptedPlay, OnLevelOneAStruckPlayerLosesALifeAndTheLastLifeEndsTheRun)
{
    Play(*this, StruckToTheEndOfTheRun());
}

TEST_F(ScriptedPlay, EveryLevelHasASceneOfItsOwn)
{
    Play(*this, TheLevelScenes());
}

TEST_F(ScriptedPlay, TheNinthLevelReleasesTargetsOfSevenTypes)
{
    Play(*this, TheNinthLevel());
}

TEST_F(ScriptedPlay,
       TwoLevelsBringTheInterludeWhoseSetPiecePlaysToItsEndAndTheResultsNameTheLevelReached)
{
    Play(*this, TwoLevelsAndAnInterlude());
}

// The keyboard in slot 0, each key tapped: pressed and let go while the game
// is held after a present, before the next frame reads the pad (a tap quicker
// than a frame). From the first frame: the title, the main menu's mark, the
// start choice and back, then the pause menu in level 1 and back to play.
std::vector<Step> TappedKeys()
{
    auto mark_on = [](int32_t entry) {
        return [entry](PlaySession&) {
            return FrontEndScreen() == fe_state::kMainMenu &&
                   FrontEndWord(offsetof(fe::FrontEndGlobals, cursor)) == entry;
        };
    };
    std::vector<Step> script = {TheSplashRunsOut()};
    script.push_back(Step("a tapped Enter leaves the title for the main menu")
                         .Tap(input::Key::Enter)
                         .Frames(30)
                         .Until(OnScreen(fe_state::kMainMenu)));
    // Moved by one entry each: a mark moved twice by one tap would not come back to Play.
    script.push_back(Step("a tapped K moves the main menu's mark down to Leaderboards")
                         .Tap(input::Key::K)
                         .Frames(30)
                         .Until(mark_on(1)));
    script.push_back(Step("a tapped I moves the mark back up to Play")
                         .Tap(input::Key::I)
                         .Frames(30)
                         .Until(mark_on(0)));
    script.push_back(Step("a tapped Space chooses Play: the start choice")
                         .Tap(input::Key::Space)
                         .Frames(30)
                         .Until(InPhase(PhaseStartChoice)));
    script.push_back(Step("a tapped Escape goes back from the start choice to the main menu")
                         .Tap(input::Key::Escape)
                         .Frames(30)
                         .Until([](PlaySession& play) {
                             return !InPhase(play, PhaseStartChoice) &&
                                    FrontEndScreen() == fe_state::kMainMenu;
                         }));
    script.push_back(Step("a tapped Enter opens the start choice again")
                         .Tap(input::Key::Enter)
                         .Frames(30)
                         .Until(InPhase(PhaseStartChoice)));
    script.push_back(Step("a tapped Enter opens the level select")
                         .Tap(input::Key::Enter)
                         .Frames(30)
                         .Until(InPhase(PhaseLevelSelect)));
    script.push_back(
        Step("a tapped Enter starts level 1").Tap(input::Key::Enter).Frames(30).Until(Playing(1)));
    script.push_back(ThePlayerArrives());
    script.push_back(Step("a tapped Tab pauses the play on the pause menu")
                         .Tap(input::Key::Tab)
                         .Frames(30)
                         .Until([](PlaySession& play) {
                             return InPhase(play, PhasePause) &&
                                    FrontEndScreen() == fe_state::kPauseMenu;
                         }));
    script.push_back(Step("a tapped Escape resumes the play")
                         .Tap(input::Key::Escape)
                         .Frames(30)
                         .Until(InPhase(PhasePlaying)));
    return script;
}

TEST_F(ScriptedPlay, AKeyTappedBetweenTwoFramesAnswersAtTheTitleInTheMenusAndInPlay)
{
    ScriptRunner runner(context_, paths_);
    runner.UseKeyboard();
    runner.Run(TappedKeys());
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

// A controller plugged in makes the game check which controllers are there (a
// read of each one's state) in the frame that takes the notification, before
// that frame's own read of the pads. A key tapped just before that frame moves
// the level select's cursor by exactly one level: the check leaves the tap to
// the frame's read, which shows it once.
TEST_F(ScriptedPlay, ATapInTheLevelSelectMovesOnceWhileTheGameChecksItsControllers)
{
    auto cursor = [] { return int32_t(phases::Phase_Globals().selectCursor); };
    auto right_pressed = [] {
        return (uint16_t(core::CoreBlock::Get().pads[0].pressedMask) & input::kDpadRight) != 0;
    };
    auto present = [](PlaySession & play) -> auto&
    {
        return Memory()
            .as<FrontEndContext>(play.State()[gs::FrontEndContextPtr])
            ->controllerPresent;
    };
    std::vector<Step> script = ToTheStartChoice();
    script.push_back(TheLevelSelectOpens());
    script.push_back(Step("the next frame is one that takes a notification")
                         .Frames(int32_t(kNotifyEvery) + 1)
                         .Until([](PlaySession& play) {
                             return (uint32_t(play.State()[gs::FrameCounter]) + 1) % kNotifyEvery ==
                                    0;
                         })
                         .Check([&](PlaySession& play) {
                             EXPECT_EQ(cursor(), 0);
                             // No check has run yet: the game starts with
                             // every slot marked present, and only a check
                             // clears the empty ones.
                             EXPECT_EQ(present(play)[2], 1);
                             EXPECT_EQ(present(play)[3], 1);
                         }));
    script.push_back(Step("a pad plugged in and L tapped before the frame: one level right")
                         .Plug(1)
                         .Tap(input::Key::L)
                         .Check([&](PlaySession& play) {
                             EXPECT_EQ(present(play)[1], 1) << "the pad plugged in";
                             EXPECT_EQ(present(play)[0], 1) << "the keyboard, controller 0";
                             EXPECT_EQ(present(play)[2], 0)
                                 << "the frame checked the controllers before its read";
                             EXPECT_EQ(present(play)[3], 0);
                             EXPECT_TRUE(right_pressed()) << "the tap, in the frame's read";
                             EXPECT_EQ(cursor(), 1);
                         }));
    script.push_back(Step("the next frame shows no second press").Check([&](PlaySession&) {
        EXPECT_FALSE(right_pressed());
        EXPECT_EQ(cursor(), 1);
    }));
    ScriptRunner runner(context_, paths_);
    runner.UseKeyboard();
    runner.Run(script);
    EXPECT_THAT(Lines(spdlog::level::err), IsEmpty());
}

} // namespace
} // namespace vell::test
