// Steps several phase bodies share.
#include <algorithm>

#include "game/elements/hud_panel/hud_panel.h"
#include "game/flow/phase_bodies.h"
#include "game/text/floating_text.h"
#include "game/text/sections.h"
#include "game/text/text_records.h"
#include "platform/crt/format.h"

namespace phases {

vell::be<int32_t>& WordAt(vell::GuestAddr addr)
{
    return *reinterpret_cast<vell::be<int32_t>*>(vell::Memory().translate(addr));
}

int32_t PlayedLevel(const PhaseFrame& frame, int32_t levelIndex)
{
    if (frame.context.shuffledOrder != 0 && uint32_t(levelIndex) < kLevelCount)
        return frame.globals.levelOrder[levelIndex];
    return levelIndex;
}

void RequestLevelScene(PhaseFrame& frame, int32_t levelIndex)
{
    int32_t level = PlayedLevel(frame, levelIndex);
    frame.reqBlock = level & 15;
    frame.reqBank = (level >> 4) + 1;
}

void SetHudPanelForm(int32_t form)
{
    hud_panel::Globals().panelForm = form;
}

void ClearRunCounters(PhaseFrame& frame)
{
    frame.globals.talliedLevel = 0;
    for (uint32_t i = 0; i < 4; ++i)
        WordAt(Phase_WorldTalliesAddr() + 4 * i) = 0;
    constexpr uint32_t kSpawnRecordWord = 0x60;
    vell::GuestAddr spawnRecord = frame.state[gs::SpawnTemplate];
    if (spawnRecord != 0)
        vell::Memory().write<int32_t>(spawnRecord + kSpawnRecordWord, 0);
}

void FreeFloatingTexts()
{
    FloatText_ResetState();
}

void RestFadeRates(PhaseFrame& frame)
{
    frame.state[gs::MusicFadeRate] = img::RestMusicFadeRate();
    frame.state[gs::AmbienceFadeRate] = img::RestAmbienceFadeRate();
}

void ClearRunLevelScores(PhaseFrame& frame)
{
    for (auto& score : frame.globals.runLevelScores)
        score = 0;
}

void StoreRunLevelScore(PhaseFrame& frame, int32_t index, int32_t score)
{
    // The level after the hundredth and the level before the first have no entry.
    if (uint32_t(index) < kLevelCount)
        frame.globals.runLevelScores[index] = score;
}

void RecordBestScore(PhaseFrame& frame)
{
    vell::GuestBlock state = frame.state;
    // At a level's end LevelNumber is the index of the next level: the best is
    // the total a run has brought into that level, which the level select shows
    // beside it and a run started there gets as its start bonus. The hundredth
    // level's end files it in word 100, in the record's bytes past the levels.
    int32_t level = state[gs::LevelNumber];
    int32_t score = state[gs::Score];
    if (state[gs::Lives] < 3 || uint32_t(level) >= std::size(frame.context.profile.bestTotalScore))
        return;
    vell::be<int32_t>& best = frame.context.profile.bestTotalScore[level];
    if (best >= score)
        return;
    best = score;
    if (auto* notice =
            vell::Memory().as<text::FloatingTextDefinition>(img::PhaseAnnouncementText)) {
        notice->lineColours[0][0] = img::NoticeBestColour();
        if (notice->lines != 0)
            vell::Memory().write<uint32_t>(notice->lines, kNoticeTextAddr);
    }
    crt::sprintf(kNoticeTextAddr, kTextBytes, img::BestNoticeFormat.addr, score, level + 1);
    Phase_Calls().updateFloatingTexts(img::PhaseAnnouncementText, 5, 1);
}

vell::GuestAddr PhaseText(const PhaseFrame& frame, uint32_t row)
{
    return text::StringTableText(row, uint32_t(int32_t(frame.globals.phaseLanguage)));
}

vell::GuestAddr CurrentFont(const PhaseFrame& frame)
{
    vell::GuestAddr textState = frame.state[gs::TextState];
    if (textState == 0)
        return 0;
    return vell::Memory().read<uint32_t>(textState + text::kTextFieldsOffset);
}

void DrawLine(const PhaseFrame& frame, vell::GuestAddr text, uint32_t flags, float x, float y,
              uint32_t colour)
{
    Phase_Calls().drawString(CurrentFont(frame), text, colour, flags, x, y);
}

} // namespace phases
