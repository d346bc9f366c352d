// What a frame has to draw again: the part of the viewport that changed since the last frame, kept as
// one rectangle or the whole viewport, and the damage of the last frames for presenting paths whose back
// buffer may be several frames old.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// A rectangle of window pixels in OpenGL's window coordinates (origin bottom-left, y up), half-open:
// [Left, Right) x [Bottom, Top). Empty when it has no pixel.
struct TDamageRect {
    std::int32_t Left = 0, Bottom = 0, Right = 0, Top = 0;

    bool Empty() const { return Right <= Left || Top <= Bottom; }
    std::int32_t Width() const { return Empty() ? 0 : Right - Left; }
    std::int32_t Height() const { return Empty() ? 0 : Top - Bottom; }
    std::int64_t Area() const { return std::int64_t{Width()} * Height(); }
    bool Intersects(const TDamageRect& o) const {
        return !Empty() && !o.Empty() && Left < o.Right && o.Left < Right && Bottom < o.Top && o.Bottom < Top;
    }
    bool Contains(const TDamageRect& o) const {
        return o.Empty() || (Left <= o.Left && o.Right <= Right && Bottom <= o.Bottom && o.Top <= Top);
    }
    // The smallest rectangle holding both.
    TDamageRect United(const TDamageRect& o) const {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return {std::min(Left, o.Left), std::min(Bottom, o.Bottom), std::max(Right, o.Right), std::max(Top, o.Top)};
    }
    TDamageRect Clipped(const TDamageRect& to) const {
        const TDamageRect r{std::max(Left, to.Left), std::max(Bottom, to.Bottom), std::min(Right, to.Right),
                            std::min(Top, to.Top)};
        return r.Empty() ? TDamageRect{} : r;
    }
    bool operator==(const TDamageRect&) const = default;
};

// The changed part of a viewport: nothing, a rectangle, or all of it. A frame is one traversal under one
// scissor rectangle, so separate changes are united: the sphere and a turning tablet together cost one
// rectangle around both, still far fewer pixels than the whole window.
class TDamageRegion {
public:
    bool Whole() const { return whole_; }
    bool Empty() const { return !whole_ && rect_.Empty(); }
    // The rectangle of a region that is not whole.
    const TDamageRect& Rect() const { return rect_; }

    void Clear() {
        whole_ = false;
        rect_ = {};
    }
    void AddWhole() { whole_ = true; }
    void Add(const TDamageRect& r) {
        if (!whole_) rect_ = rect_.United(r);
    }
    void Add(const TDamageRegion& other) {
        if (other.whole_)
            whole_ = true;
        else
            Add(other.rect_);
    }
    // The pixels of `viewport` the region covers.
    TDamageRect Within(const TDamageRect& viewport) const { return whole_ ? viewport : rect_.Clipped(viewport); }

private:
    bool whole_ = false;
    TDamageRect rect_;
};

// The damage of the frames presented last, newest first, for a back buffer that is `age` frames old: it
// lacks what those age - 1 frames drew. Ages beyond what is kept, and age 0 (contents unknown), ask for
// the whole viewport.
class TDamageHistory {
public:
    static constexpr int kKept = 4;

    void Reset() { count_ = 0; }
    // The damage of the frame just presented.
    void Push(const TDamageRegion& damage) {
        for (int i = std::min(count_, kKept - 1); i > 0; --i)
            frames_[static_cast<std::size_t>(i)] = frames_[static_cast<std::size_t>(i - 1)];
        frames_[0] = damage;
        count_ = std::min(count_ + 1, kKept);
    }
    // What a back buffer of `age` frames misses of the frame presented last.
    TDamageRegion MissingAt(int age) const {
        TDamageRegion missing;
        if (age <= 0 || age - 1 > count_) {
            missing.AddWhole();
            return missing;
        }
        for (int i = 0; i < age - 1; ++i)
            missing.Add(frames_[static_cast<std::size_t>(i)]);
        return missing;
    }

private:
    std::array<TDamageRegion, kKept> frames_{};
    int count_ = 0;
};
