#include "runtime/ui/imgui_drawer.h"

#include <algorithm>
#include <utility>

#include <SDL.h>
#include <imgui_impl_sdl.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/dialogs.h"
#include "runtime/ui/sdl_window.h"

namespace vell::ui {

std::unique_ptr<ImGuiDrawer> ImGuiDrawer::Create(Window& window, int z_order, FontHook fonts,
                                                 StyleHook style)
{
    auto* sdl_window = dynamic_cast<SDLWindow*>(&window);
    if (!sdl_window) {
        const LogCategoryId ui = logcat::Ui();
        Log(ui, spdlog::level::err, "The ImGui drawer needs an SDL window");
        return nullptr;
    }
    return std::make_unique<SDLImGuiDrawer>(*sdl_window, z_order, fonts, style);
}

SDLImGuiDrawer::SDLImGuiDrawer(SDLWindow& window, int z_order, const FontHook& fonts,
                               const StyleHook& style)
    : window_(window)
{
    std::lock_guard lock(mutex_);
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Window positions are not kept between runs.
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    if (fonts)
        fonts(*io.Fonts);
    if (style)
        style(ImGui::GetStyle(), overlay_style_);
    // The atlas is built here, on the UI thread; the renderer only uploads it.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui_ImplSDL2_InitForOpenGL(window_.native(), nullptr);
    event_handler_ = window_.AddRawEventHandler([this](const SDL_Event& event) {
        std::lock_guard event_lock(mutex_);
        TakeEvent(event);
    });
    window_.AddInputListener(this, z_order);
}

SDLImGuiDrawer::~SDLImGuiDrawer()
{
    window_.RemoveInputListener(this);
    window_.RemoveRawEventHandler(event_handler_);
    SetPresenter(nullptr);
    SetImmediateDrawer(nullptr);
    std::lock_guard lock(mutex_);
    ClearSnapshot();
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
}

// Under the lock.
void SDLImGuiDrawer::TakeEvent(const SDL_Event& event)
{
    ImGui::SetCurrentContext(context_);
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        const SDL_Scancode key = event.key.keysym.scancode;
        const bool fresh = std::find(down_since_frame_.begin(), down_since_frame_.end(), key) !=
                           down_since_frame_.end();
        if (event.type == SDL_KEYUP && fresh) {
            held_releases_.push_back(event);
            return;
        }
        if (event.type == SDL_KEYDOWN && fresh) {
            // Pressed again before the frame: it stays down, as one press.
            std::erase_if(held_releases_,
                          [key](const SDL_Event& e) { return e.key.keysym.scancode == key; });
        } else if (event.type == SDL_KEYDOWN && !event.key.repeat) {
            down_since_frame_.push_back(key);
        }
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
}

void SDLImGuiDrawer::SetPresenter(Presenter* presenter)
{
    if (presenter_ == presenter)
        return;
    if (presenter_)
        presenter_->RemoveOverlay(this);
    presenter_ = presenter;
    if (presenter_)
        presenter_->AddOverlay(this);
}

void SDLImGuiDrawer::SetImmediateDrawer(ImmediateDrawer* drawer)
{
    ImmediateDrawer* previous = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (immediate_ == drawer)
            return;
        previous = immediate_;
        immediate_ = drawer;
        // A new drawer uploads the fonts again before frames refer to them.
        fonts_ready_ = false;
    }
    // Released without the lock: the release takes the presenter's surface,
    // and a frame the UI thread paints holds the surface while it draws this
    // layer (surface, then this lock). No frame uses the previous drawer any
    // more once it has been swapped out under the lock.
    if (previous) {
        ImGui::SetCurrentContext(context_);
        previous->ReleaseImGui();
    }
}

ImGuiIO& SDLImGuiDrawer::GetIO()
{
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO();
}

void SDLImGuiDrawer::AddDialog(ImGuiDialog* dialog)
{
    dialogs_.push_back(dialog);
}

void SDLImGuiDrawer::RemoveDialog(ImGuiDialog* dialog)
{
    std::erase(dialogs_, dialog);
}

void SDLImGuiDrawer::BuildFrame()
{
    std::lock_guard lock(mutex_);
    // Frames refer to the font texture, which the renderer makes on its
    // first draw.
    if (!fonts_ready_)
        return;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // A dialog may add or remove dialogs while it draws.
    const std::vector<ImGuiDialog*> dialogs = dialogs_;
    for (ImGuiDialog* dialog : dialogs)
        if (std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end())
            dialog->Draw();
    ImGui::Render();
    // This frame saw the keys down: their releases reach the next one.
    down_since_frame_.clear();
    for (SDL_Event& release : std::exchange(held_releases_, {}))
        ImGui_ImplSDL2_ProcessEvent(&release);
    wants_keyboard_.store(ImGui::GetIO().WantCaptureKeyboard);
    wants_text_.store(ImGui::GetIO().WantTextInput);

    // The frame is kept as a copy: the next frame may be under way on this
    // thread while another thread draws this one.
    ClearSnapshot();
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
        snapshot_lists_.push_back(data->CmdLists[i]->CloneOutput());
    snapshot_.Valid = true;
    snapshot_.CmdLists = snapshot_lists_.data();
    snapshot_.CmdListsCount = int(snapshot_lists_.size());
    snapshot_.TotalIdxCount = data->TotalIdxCount;
    snapshot_.TotalVtxCount = data->TotalVtxCount;
    snapshot_.DisplayPos = data->DisplayPos;
    snapshot_.DisplaySize = data->DisplaySize;
    snapshot_.FramebufferScale = data->FramebufferScale;
}

void SDLImGuiDrawer::RenderFrame(int width, int height)
{
    std::lock_guard lock(mutex_);
    if (!immediate_)
        return;
    ImGui::SetCurrentContext(context_);
    if (!snapshot_.Valid) {
        // Nothing built yet: an empty frame still brings the renderer up.
        snapshot_.DisplaySize = ImVec2(float(width), float(height));
        snapshot_.FramebufferScale = ImVec2(1.0f, 1.0f);
    }
    immediate_->DrawImGui(snapshot_);
    fonts_ready_ = ImGui::GetIO().Fonts->TexID != ImTextureID{};
}

void SDLImGuiDrawer::HandleKeyEvent(KeyEvent& event)
{
    if (wants_text_.load())
        event.handled = true;
}

void SDLImGuiDrawer::ClearSnapshot()
{
    for (ImDrawList* list : snapshot_lists_)
        IM_DELETE(list);
    snapshot_lists_.clear();
    snapshot_ = ImDrawData();
}

} // namespace vell::ui
