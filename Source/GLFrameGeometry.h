// Immediate geometry of frames drawn from client arrays.
//
// Immediate objects (the sky, the cubes) send every vertex and its colour, normal and texture coordinates
// call by call, every frame, and the driver takes each call into its own immediate-mode buffers. While a
// TFrameGeometry layer is installed over the driver's table, each glBegin .. glEnd block is gathered in
// client memory instead and drawn at its glEnd with one glDrawArrays of the same primitive mode, the
// attributes the block set as arrays beside the positions, vertex for vertex. The driver sees the same
// primitives with the same vertices in the same order, so the pixels are the same; it no longer grows the
// buffers an immediate frame needs. After the draw, the colour, normal and texture coordinates the block
// set last are set again, so the current values are those the block would have left; the array pointers
// it set go back to the engine's own before the engine next touches client array state, and at the end of
// the frame. Several blocks of one mode go in one call only where the driver has that call (OpenGL 1.4 or
// its extension).
//
// A block the arrays cannot express goes to the driver as it was sent: one that sets an attribute only
// after its first vertex (the vertices before would take a current value the layer does not know), or
// that sends anything else inside it (an edge flag, coordinates for another texture unit). Everything
// outside blocks goes through at once, in order. The engine above the layer issues exactly what it did:
// call sequences are taken above it. Selection passes have a layer of their own (GLSelectionGeometry.h).
#pragma once

#include <memory>

class TFrameGeometryBlocks;

class TFrameGeometry {
public:
    TFrameGeometry();
    ~TFrameGeometry();
    TFrameGeometry(const TFrameGeometry&) = delete;
    TFrameGeometry& operator=(const TFrameGeometry&) = delete;

    // Installed over the active table (the driver's) for one frame, with the context current throughout;
    // the end of the scope puts the table back. Null: nothing is installed.
    class TScope {
    public:
        explicit TScope(TFrameGeometry* layer);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TFrameGeometry* layer_;
    };

    // The blocks of the last frame drawn from arrays, and those with vertices sent as they were.
    int ArrayBlocks() const;
    int SentBlocks() const;

private:
    std::unique_ptr<TFrameGeometryBlocks> blocks_;
};
