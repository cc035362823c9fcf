/*
 * Calls become closures that one drawing thread runs on the wrapped back end, in the order they
 * were made. Post gathers closures without a lock, Publish moves them to pending_ under mutex_,
 * and Run swaps that list out and works through it. Calls that return something go through Ask,
 * which waits for the answer; updates and draws copy the data they are given, so the caller may
 * reuse it at once. Because gathered_, asked_ and copies_ have no lock, calls must come from one
 * thread at a time.
 */
#include "runtime/gpu/queued/queued_backend.h"

#include <algorithm>
#include <utility>

namespace vell::gpu {

namespace {

// Calls are handed to the drawing thread in runs of this many (and at every
// present and every call that waits for an answer): one lock and at most one
// wake-up per run instead of per call.
constexpr size_t kRun = 64;

// The queued back ends attached on this thread, stopped when it ends.
struct AttachedHere {
    std::vector<std::weak_ptr<QueuedBackend>> backends;
    // Runs at thread exit. The weak pointers keep no back end alive, and a lock that succeeds
    // holds it until its drawing thread is joined.
    ~AttachedHere()
    {
        for (const std::weak_ptr<QueuedBackend>& weak : backends)
            if (std::shared_ptr<QueuedBackend> backend = weak.lock())
                backend->StopDrawing();
    }
};
thread_local AttachedHere t_attached;

} // namespace

QueuedBackend::QueuedBackend(std::shared_ptr<Backend> inner) : inner_(std::move(inner)) {}

QueuedBackend::~QueuedBackend()
{
    StopDrawing();
}

// Does nothing while the thread exists. A restart must clear stopping_ first, or Run would return
// as soon as it found nothing pending.
void QueuedBackend::StartDrawing()
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void QueuedBackend::StopDrawing()
{
    if (!thread_.joinable())
        return;
    // Comes before stopping_ is set, so that calls still gathered are made: Run returns only once
    // pending_ is empty.
    Publish();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    thread_ = std::thread();
}

void QueuedBackend::Run()
{
    std::vector<Command> run;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            while (pending_.empty() && !stopping_) {
                idle_ = true;
                wake_.wait(lock);
            }
            idle_ = false;
            if (pending_.empty())
                return; // stopping, every call made
            // Taken whole, so the commands run without the lock and the caller can go on
            // publishing.
            run.swap(pending_);
        }
        for (Command& command : run)
            command();
        run.clear();
    }
}

void QueuedBackend::Post(Command command)
{
    gathered_.push_back(std::move(command));
    if (gathered_.size() >= kRun)
        Publish();
}

void QueuedBackend::Publish()
{
    if (gathered_.empty())
        return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) {
            pending_.swap(gathered_);
        } else {
            for (Command& command : gathered_)
                pending_.push_back(std::move(command));
            gathered_.clear();
        }
        // Read under the lock: a thread that is not idle looks at pending_ again before it sleeps,
        // so it needs no notification.
        wake = idle_;
    }
    if (wake)
        wake_.notify_one();
}

// The closure refers to locals of this call, which stay alive because the call does not return
// before its ticket is answered. It must not be reached from the drawing thread, which would then
// wait for itself.
template <class T> T QueuedBackend::Ask(std::function<T()> question)
{
    StartDrawing();
    T answer{};
    const uint64_t ticket = ++asked_;
    Post([this, &answer, &question, ticket] {
        answer = question();
        {
            std::lock_guard lock(mutex_);
            answered_ = ticket;
        }
        progress_.notify_all();
    });
    Publish();
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return answered_ >= ticket; });
    return answer;
}

bool QueuedBackend::Attach()
{
    StartDrawing();
    // A new device: constant files seen before may be another's now.
    copies_.clear();
    const bool attached = Ask<bool>([this] { return inner_->Attach(); });
    // Expired when no shared_ptr owns this object; it is then not listed for stopping at thread
    // exit.
    if (std::weak_ptr<QueuedBackend> self = weak_from_this(); !self.expired()) {
        bool known = false;
        // Two weak pointers of which neither orders before the other share one owner, so attaching
        // again adds no second entry.
        for (const std::weak_ptr<QueuedBackend>& weak : t_attached.backends)
            known = known || (!weak.owner_before(self) && !self.owner_before(weak));
        if (!known)
            t_attached.backends.push_back(self);
    }
    return attached;
}

uint32_t QueuedBackend::CreateSurface(uint32_t width, uint32_t height)
{
    return Ask<uint32_t>([=, this] { return inner_->CreateSurface(width, height); });
}

void QueuedBackend::DestroySurface(uint32_t surface)
{
    Post([=, this] { inner_->DestroySurface(surface); });
}

uint32_t QueuedBackend::CreateTexture(uint32_t width, uint32_t height, uint32_t levels)
{
    return Ask<uint32_t>([=, this] { return inner_->CreateTexture(width, height, levels); });
}

void QueuedBackend::UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                                  const uint8_t* rgba)
{
    const size_t width = size_t(std::max(area.right - area.left, 0));
    const size_t height = size_t(std::max(area.bottom - area.top, 0));
    // Rows are packed at four bytes per texel: an area 2 wide and 3 high copies 24 bytes, an
    // inverted one none.
    std::vector<uint8_t> texels(rgba, rgba + width * height * 4);
    Post([=, this, texels = std::move(texels)] {
        inner_->UpdateTexture(texture, level, area, texels.data());
    });
}

void QueuedBackend::DestroyTexture(uint32_t texture)
{
    Post([=, this] { inner_->DestroyTexture(texture); });
}

uint32_t QueuedBackend::CreateVertexBuffer(uint32_t size)
{
    return Ask<uint32_t>([=, this] { return inner_->CreateVertexBuffer(size); });
}

void QueuedBackend::UpdateVertexBuffer(uint32_t buffer, uint32_t offset,
                                       std::span<const uint8_t> bytes)
{
    Post([=, this, copy = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
        inner_->UpdateVertexBuffer(buffer, offset, copy);
    });
}

void QueuedBackend::DestroyVertexBuffer(uint32_t buffer)
{
    Post([=, this] { inner_->DestroyVertexBuffer(buffer); });
}

uint32_t QueuedBackend::CreateShader(const ShaderSource& source)
{
    return Ask<uint32_t>([&, this] { return inner_->CreateShader(source); });
}

void QueuedBackend::DestroyShader(uint32_t shader)
{
    Post([=, this] { inner_->DestroyShader(shader); });
}

void QueuedBackend::Clear(uint32_t target, const ClearRequest& request)
{
    Post([=, this] { inner_->Clear(target, request); });
}

// Draws that find the same address and serial share one copy, which queued draws keep alive after
// copies_ moves on to a newer one. A change to the constants is noticed only through the file's
// serial.
std::shared_ptr<const ConstantFile> QueuedBackend::Snapshot(const ConstantFile* file)
{
    if (!file)
        return nullptr;
    Copy& copy = copies_[file];
    if (copy.file && copy.serial == file->serial)
        return copy.file;
    auto taken = std::make_shared<ConstantFile>(*file);
    // Every copy has a serial of its own, so that a back end that remembers
    // the file it uploaded last never takes a new copy for an old one.
    taken->serial = ++copySerial_;
    copy.serial = file->serial;
    copy.file = std::move(taken);
    return copy.file;
}

void QueuedBackend::Draw(const DrawCall& call)
{
    struct Queued {
        DrawCall call;
        std::vector<VertexElement> layout;
        std::shared_ptr<const ConstantFile> vertexConstants;
        std::shared_ptr<const ConstantFile> pixelConstants;
    };
    Queued queued{call,
                  {call.layout.begin(), call.layout.end()},
                  Snapshot(call.vertexConstants),
                  Snapshot(call.pixelConstants)};
    Post([this, queued = std::move(queued)]() mutable {
        // Pointed at the closure's own copies, since the caller's layout and constants may have
        // changed or gone by the time this runs.
        queued.call.layout = queued.layout;
        queued.call.vertexConstants = queued.vertexConstants.get();
        queued.call.pixelConstants = queued.pixelConstants.get();
        inner_->Draw(queued.call);
    });
}

void QueuedBackend::Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level,
                            int32_t x, int32_t y)
{
    Post([=, this] { inner_->Resolve(surface, area, texture, level, x, y); });
}

void QueuedBackend::Present(uint32_t surface)
{
    const uint64_t present = ++presentsPosted_;
    Post([=, this] {
        inner_->Present(surface);
        {
            std::lock_guard lock(mutex_);
            presentsMade_ = present;
        }
        progress_.notify_all();
    });
    Publish();
    // The frame before this one must be on the screen before the game goes on.
    std::unique_lock lock(mutex_);
    // For present 5 this returns once present 4 is made, so at most one is outstanding when the
    // caller goes on.
    progress_.wait(lock, [&] { return presentsMade_ + 1 >= present; });
}

void QueuedBackend::RunOnDrawingThread(const std::function<void()>& function)
{
    Ask<bool>([&] {
        function();
        return true;
    });
}

// Calls run in order, so an answer to this empty question means that every earlier one has been
// made.
void QueuedBackend::Finish()
{
    Ask<bool>([] { return true; });
}

} // namespace vell::gpu
