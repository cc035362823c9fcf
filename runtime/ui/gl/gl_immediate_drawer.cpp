#include "runtime/ui/gl/gl_immediate_drawer.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "runtime/log/log_categories.h"
#include "runtime/log/logging.h"
#include "runtime/ui/gl/gl_presenter.h"

namespace vell::ui {

void GLImmediateDrawer::SetPresenter(Presenter* presenter)
{
    presenter_ = dynamic_cast<GLPresenter*>(presenter);
}

void GLImmediateDrawer::DrawImGui(ImDrawData& data)
{
    // The back end is set up on the drawing thread: it asks the current
    // context for its version.
    if (!imgui_ready_) {
        if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
            const LogCategoryId gpu = logcat::Gpu();
            Log(gpu, spdlog::level::err, "ImGui's OpenGL3 renderer did not start");
            return;
        }
        imgui_ready_ = true;
    }
    // Creates the shaders and the font texture on first use.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplOpenGL3_RenderDrawData(&data);
}

void GLImmediateDrawer::ReleaseImGui()
{
    if (!imgui_ready_)
        return;
    imgui_ready_ = false;
    if (presenter_ && presenter_->RunWithContext([] { ImGui_ImplOpenGL3_Shutdown(); }))
        return;
    // Without the context the GL objects go with it; only ImGui's record of
    // the back end is dropped.
    ImGuiIO& io = ImGui::GetIO();
    ImGui::MemFree(io.BackendRendererUserData);
    io.BackendRendererUserData = nullptr;
    io.BackendRendererName = nullptr;
}

} // namespace vell::ui
