// The data set as one block: a magic word, the image (bytes, the map of bytes
// written, entry point, title, sections and where the next section goes), then
// the content files. Lengths are 32-bit, file sizes 64-bit, all host order.
#include <cstring>

#include "tools/mkgamedata/gamedata.h"

namespace mkgamedata {

namespace {

constexpr char kMagic[8] = {'V', 'S', 'A', 'M', 'P', 'L', 'E', '1'};

class BlobWriter {
  public:
    template <class T> void value(T v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    void text(const std::string& t)
    {
        value(uint32_t(t.size()));
        bytes({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
    }
    std::vector<uint8_t> out;
};

// Reads in order; every read checks what is left, and a failed read leaves the
// reader failed for good.
class BlobReader {
  public:
    explicit BlobReader(std::span<const uint8_t> blob) : rest_(blob) {}
    template <class T> bool value(T& v)
    {
        std::span<const uint8_t> b;
        if (!bytes(sizeof v, b))
            return false;
        std::memcpy(&v, b.data(), sizeof v);
        return true;
    }
    bool bytes(uint64_t n, std::span<const uint8_t>& b)
    {
        if (!ok_ || n > rest_.size())
            return ok_ = false;
        b = rest_.first(size_t(n));
        rest_ = rest_.subspan(size_t(n));
        return true;
    }
    bool text(std::string& t)
    {
        uint32_t n = 0;
        std::span<const uint8_t> b;
        if (!value(n) || !bytes(n, b))
            return false;
        t.assign(b.begin(), b.end());
        return true;
    }
    bool atEnd() const { return ok_ && rest_.empty(); }
    bool ok() const { return ok_; }

  private:
    std::span<const uint8_t> rest_;
    bool ok_ = true;
};

} // namespace

std::vector<uint8_t> SaveGameData(const GameData& data)
{
    const ImageBuilder& image = data.image;
    BlobWriter w;
    w.bytes({reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic});
    w.bytes(image.bytes_);
    std::vector<uint8_t> written((image.written_.size() + 7) / 8, 0);
    for (size_t i = 0; i < image.written_.size(); ++i)
        if (image.written_[i])
            written[i / 8] |= uint8_t(1u << (i % 8));
    w.bytes(written);
    w.value(image.entryPoint);
    w.value(image.titleId);
    w.value(image.nextSection_);
    w.value(uint32_t(image.sections_.size()));
    for (const ImageBuilder::Section& s : image.sections_) {
        w.text(s.name);
        w.value(s.address);
        w.value(s.size);
    }
    w.value(uint32_t(data.files.size()));
    for (const auto& [path, bytes] : data.files) {
        w.text(path);
        w.value(uint64_t(bytes.size()));
        w.bytes(bytes);
    }
    return std::move(w.out);
}

bool LoadBlock(std::span<const uint8_t> blob, GameData& data, std::string& error, bool withFiles)
{
    BlobReader r(blob);
    std::span<const uint8_t> magic, bytes, written;
    if (!r.bytes(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a sample data block";
        return false;
    }
    GameData loaded;
    ImageBuilder& image = loaded.image;
    uint32_t sections = 0, files = 0;
    if (r.bytes(ImageBuilder::kSize, bytes) && r.bytes((ImageBuilder::kSize + 7) / 8, written) &&
        r.value(image.entryPoint) && r.value(image.titleId) && r.value(image.nextSection_) &&
        r.value(sections)) {
        image.bytes_.assign(bytes.begin(), bytes.end());
        // The image starts all unwritten: only the bytes with bits set are
        // looked at (most of the image is never written, and every test
        // process loads the block).
        for (size_t at = 0; at < written.size(); ++at)
            if (const uint8_t bits = written[at]; bits != 0)
                for (size_t bit = 0; bit < 8 && at * 8 + bit < image.written_.size(); ++bit)
                    image.written_[at * 8 + bit] = ((bits >> bit) & 1u) != 0;
        // Each section takes at least 12 bytes of the block, so a damaged count
        // runs out of block before it runs out of memory.
        for (uint32_t i = 0; i < sections; ++i) {
            ImageBuilder::Section s;
            if (!r.text(s.name) || !r.value(s.address) || !r.value(s.size))
                break;
            image.sections_.push_back(std::move(s));
        }
        if (!withFiles && r.ok()) {
            data = std::move(loaded);
            return true;
        }
        r.value(files);
        for (uint32_t i = 0; i < files; ++i) {
            std::string path;
            uint64_t size = 0;
            std::span<const uint8_t> content;
            if (!r.text(path) || !r.value(size) || !r.bytes(size, content))
                break;
            loaded.files[path].assign(content.begin(), content.end());
        }
    }
    if (!r.atEnd()) {
        error = "the sample data block is cut short or has bytes over";
        return false;
    }
    data = std::move(loaded);
    return true;
}

bool LoadGameData(std::span<const uint8_t> blob, GameData& data, std::string& error)
{
    return LoadBlock(blob, data, error, true);
}

bool LoadGameImage(std::span<const uint8_t> blob, GameData& data, std::string& error)
{
    return LoadBlock(blob, data, error, false);
}

} // namespace mkgamedata
