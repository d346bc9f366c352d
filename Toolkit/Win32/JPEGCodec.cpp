// The JPEG codec over the Windows Imaging Component. The system's decoder decodes a damaged scan to grey
// and says nothing, so the file's structure is checked here first, as strictly as libjpeg checks it on
// Linux: a file that is cut short, has garbage where the scan should be, claims no size or a huge one, or
// has an absurd number of scans fails before the system decoder sees it.
#include "Toolkit/JPEGCodec.h"

#include "Toolkit/Win32/Win32Api.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>

namespace {

// As on Linux: more scans than any sensible progressive file has.
constexpr int MaxScans = 1000;

// Releases a COM interface when it goes out of scope.
template <typename T> class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() {
        if (p_ != nullptr) p_->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T** operator&() { return &p_; }

private:
    T* p_ = nullptr;
};

// COM for the calling thread for one call, balanced: a thread that already has it (in either model) keeps
// it as it was.
class TComScope {
public:
    TComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~TComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    HRESULT hr_;
};

std::uint16_t BigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

bool IsStartOfFrame(std::uint8_t marker) {
    // SOF0 .. SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the file's markers: start of image, segments with their lengths, a frame header with a size, and
// every scan's entropy-coded data up to the next marker, which must come before the end of the file; the
// file ends with the end-of-image marker (anything after it is ignored, as libjpeg does).
bool CheckStructure(std::span<const std::uint8_t> bytes, std::string& failure) {
    const std::size_t size = bytes.size();
    const std::uint8_t* b = bytes.data();
    if (size < 2 || b[0] != 0xFF || b[1] != 0xD8) {
        failure = "not a JPEG file: starts with no start-of-image marker";
        return false;
    }
    std::size_t at = 2;
    bool frame = false;
    int scans = 0;
    for (;;) {
        // Fill bytes may come before a marker.
        while (at + 1 < size && b[at] == 0xFF && b[at + 1] == 0xFF)
            ++at;
        if (at + 1 >= size) {
            failure = "premature end of data";
            return false;
        }
        if (b[at] != 0xFF) {
            failure = "a marker was expected";
            return false;
        }
        const std::uint8_t marker = b[at + 1];
        at += 2;
        if (marker == 0xD9) break;                                          // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // markers without a segment
        if (at + 2 > size) {
            failure = "premature end of data";
            return false;
        }
        const std::size_t length = BigEndian16(b + at);
        if (length < 2 || at + length > size) {
            failure = length < 2 ? "bogus marker length" : "premature end of data";
            return false;
        }
        if (IsStartOfFrame(marker)) {
            if (length < 8) {
                failure = "bogus frame header length";
                return false;
            }
            const std::int64_t height = BigEndian16(b + at + 3);
            const std::int64_t width = BigEndian16(b + at + 5);
            if (width == 0 || height == 0) {
                failure = "empty image: the frame has no width or height";
                return false;
            }
            if (width * height * 3 > MaxBitmapBytes) {
                failure = "the image is too large";
                return false;
            }
            frame = true;
        }
        at += length;
        if (marker != 0xDA) continue; // not a start of scan
        if (!frame) {
            failure = "a scan before the frame header";
            return false;
        }
        if (++scans > MaxScans) {
            failure = Format("more than %d scans", MaxScans);
            return false;
        }
        // The entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or a restart marker inside it;
        // any other marker ends it. A run of 0xFF bytes in it is damage: encoders write none there.
        for (;;) {
            if (at + 1 >= size) {
                failure = "premature end of data in a scan";
                return false;
            }
            if (b[at] != 0xFF) {
                ++at;
                continue;
            }
            const std::uint8_t next = b[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == 0xFF) {
                failure = "corrupt data in a scan";
                return false;
            }
            break; // the marker after the scan
        }
    }
    if (scans == 0) {
        failure = "no image data: the file has no scan";
        return false;
    }
    return true;
}

std::string HResultText(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

// CMYK from the system decoder comes as ink amounts (0 = no ink), Adobe's inverted files already turned
// round; the same conversion to B, G, R as on Linux.
void CMYKRowToBGR(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = 255u - cmyk[3];
        for (int c = 0; c < 3; ++c)
            bgr[c] = static_cast<std::uint8_t>((255u - cmyk[2 - c]) * k / 255);
    }
}

bool CreateImagingFactory(TComPtr<IWICImagingFactory>& factory, std::string& failure) {
    const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) return true;
    failure = HResultText("starting the imaging component", hr);
    return false;
}

} // namespace

bool DecodeJPEG(std::span<const std::uint8_t> bytes, TDecodedJPEG& decoded, std::string& failure) {
    if (!CheckStructure(bytes, failure)) return false;
    TComScope com;
    TComPtr<IWICImagingFactory> factory;
    if (!CreateImagingFactory(factory, failure)) return false;
    HRESULT hr = S_OK;
    TComPtr<IWICStream> stream;
    TComPtr<IWICBitmapDecoder> decoder;
    TComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(hr = factory->CreateStream(&stream)) ||
        FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                                 static_cast<DWORD>(bytes.size()))) ||
        FAILED(hr = factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder)) ||
        FAILED(hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(hr = decoder->GetFrame(0, &frame)) || FAILED(hr = frame->GetSize(&width, &height)) ||
        FAILED(hr = frame->GetPixelFormat(&format))) {
        failure = HResultText("decoding", hr);
        return false;
    }
    if (width == 0 || height == 0 || std::int64_t{width} * height * 3 > MaxBitmapBytes) {
        failure = "the image is too large";
        return false;
    }
    decoded.Width = static_cast<std::int32_t>(width);
    decoded.Height = static_cast<std::int32_t>(height);
    const UINT rowBytes = width * 3;
    decoded.Pixels.resize(std::size_t{rowBytes} * height);
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppCMYK)) {
        std::vector<std::uint8_t> cmyk(std::size_t{width} * 4 * height);
        hr = frame->CopyPixels(nullptr, width * 4, static_cast<UINT>(cmyk.size()), cmyk.data());
        if (SUCCEEDED(hr))
            for (UINT y = 0; y < height; ++y)
                CMYKRowToBGR(cmyk.data() + std::size_t{y} * width * 4,
                             decoded.Pixels.data() + std::size_t{y} * rowBytes, decoded.Width);
    } else {
        TComPtr<IWICBitmapSource> bgr;
        hr = WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, frame.Get(), &bgr);
        if (SUCCEEDED(hr))
            hr = bgr->CopyPixels(nullptr, rowBytes, static_cast<UINT>(decoded.Pixels.size()),
                                 decoded.Pixels.data());
    }
    if (FAILED(hr)) {
        failure = HResultText("decoding the pixels", hr);
        decoded = {};
        return false;
    }
    return true;
}

bool EncodeJPEG(const TBitmap& bitmap, int quality, std::vector<std::uint8_t>& file, std::string& failure) {
    TComScope com;
    TComPtr<IWICImagingFactory> factory;
    if (!CreateImagingFactory(factory, failure)) return false;
    HRESULT hr = S_OK;
    const UINT width = static_cast<UINT>(bitmap.Width());
    const UINT height = static_cast<UINT>(bitmap.Height());
    const UINT rowBytes = width * 3;
    std::vector<std::uint8_t> rows(std::size_t{rowBytes} * height);
    for (UINT y = 0; y < height; ++y) {
        const std::uint8_t* in = bitmap.ScanLine(static_cast<std::int32_t>(y));
        std::uint8_t* out = rows.data() + std::size_t{y} * rowBytes;
        if (bitmap.PixelFormat() == pf24bit) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (UINT x = 0; x < width; ++x, in += 4, out += 3)
            std::memcpy(out, in, 3);
    }

    TComPtr<IStream> memory;
    TComPtr<IWICBitmapEncoder> encoder;
    TComPtr<IWICBitmapFrameEncode> frame;
    TComPtr<IPropertyBag2> options;
    if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory)) ||
        FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
        FAILED(hr = encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(hr = encoder->CreateNewFrame(&frame, &options))) {
        failure = HResultText("starting the encoder", hr);
        return false;
    }
    PROPBAG2 option{};
    wchar_t name[] = L"ImageQuality";
    option.pstrName = name;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = static_cast<float>(quality) / 100.0f;
    // An encoder without the option still encodes, at its own quality.
    options->Write(1, &option, &value);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(hr = frame->Initialize(options.Get())) || FAILED(hr = frame->SetSize(width, height)) ||
        FAILED(hr = frame->SetPixelFormat(&format))) {
        failure = HResultText("starting the frame", hr);
        return false;
    }
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        failure = "the encoder takes no 24-bit pixels";
        return false;
    }
    if (FAILED(hr = frame->WritePixels(height, rowBytes, static_cast<UINT>(rows.size()), rows.data())) ||
        FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit())) {
        failure = HResultText("encoding", hr);
        return false;
    }
    HGLOBAL global = nullptr;
    if (FAILED(hr = GetHGlobalFromStream(memory.Get(), &global))) {
        failure = HResultText("reading the encoded file", hr);
        return false;
    }
    STATSTG stat{};
    if (FAILED(hr = memory->Stat(&stat, STATFLAG_NONAME))) {
        failure = HResultText("reading the encoded file", hr);
        return false;
    }
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(global));
    file.assign(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(global);
    return true;
}
