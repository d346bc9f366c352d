// What the engine asks of Windows at start-up and while a timer runs, as far as it can be seen from the
// process: the floating-point control word after engine start-up, and the system timer's 1 ms period,
// asked for while a timer worker runs and given back when it ends (seen at the program's imports: Wine
// already runs its timers at 1 ms and reports no change).
#include "Source/AsyncTimer.h"
#include "Source/EngineStartup.h"
#include "tests/Toolkit/NullToolkit.h"

#include "Toolkit/Win32/Win32Api.h"

#include <float.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>
#include <type_traits>

namespace {

TEST(EngineSystemTest, StartUpMasksEveryFloatingPointExceptionAndRoundsToNearest) {
    const unsigned int before = _controlfp(0, 0);
    // Start from a word a host or a driver might have left: division by zero and invalid operations
    // trapping, rounding towards zero.
    _controlfp(_RC_CHOP, _MCW_RC);
    _controlfp(_MCW_EM & ~(_EM_ZERODIVIDE | _EM_INVALID), _MCW_EM);
    EngineStartup();
    const unsigned int word = _controlfp(0, 0);
    EXPECT_EQ(word & _MCW_EM, static_cast<unsigned int>(_MCW_EM));
    EXPECT_EQ(word & _MCW_RC, static_cast<unsigned int>(_RC_NEAR));
#if defined(__i386__)
    EXPECT_EQ(word & _MCW_PC, static_cast<unsigned int>(_PC_64));
#endif
    // So a division by zero gives infinity instead of a trap.
    volatile double zero = 0.0;
    EXPECT_GT(1.0 / zero, DBL_MAX);
    _controlfp(before, _MCW_EM | _MCW_RC);
}

// The periods asked for and given back through the program's own imports of winmm.
std::atomic<int> periodsBegun{0};
std::atomic<int> periodsEnded{0};
std::atomic<int> lastPeriod{0};
decltype(&timeBeginPeriod) systemBeginPeriod = nullptr;
decltype(&timeEndPeriod) systemEndPeriod = nullptr;

MMRESULT WINAPI RecordBeginPeriod(UINT period) {
    ++periodsBegun;
    lastPeriod = static_cast<int>(period);
    return systemBeginPeriod(period);
}

MMRESULT WINAPI RecordEndPeriod(UINT period) {
    ++periodsEnded;
    lastPeriod = static_cast<int>(period);
    return systemEndPeriod(period);
}
// They stand in the import slots of those functions: the same type, calling convention included.
static_assert(std::is_same_v<decltype(&RecordBeginPeriod), decltype(&timeBeginPeriod)>);
static_assert(std::is_same_v<decltype(&RecordEndPeriod), decltype(&timeEndPeriod)>);

// Puts `replacement` in the program's import slot of `dll`!`name` and returns what was there (nullptr when
// the program does not import it).
void* ReplaceImport(const char* dll, const char* name, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        if (_stricmp(reinterpret_cast<const char*>(base + module->Name), dll) != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

class TimerPeriodTest : public NullToolkitTest {
protected:
    void SetUp() override {
        NullToolkitTest::SetUp();
        systemBeginPeriod = reinterpret_cast<decltype(systemBeginPeriod)>(
            ReplaceImport("winmm.dll", "timeBeginPeriod", reinterpret_cast<void*>(&RecordBeginPeriod)));
        systemEndPeriod = reinterpret_cast<decltype(systemEndPeriod)>(
            ReplaceImport("winmm.dll", "timeEndPeriod", reinterpret_cast<void*>(&RecordEndPeriod)));
        ASSERT_NE(systemBeginPeriod, nullptr);
        ASSERT_NE(systemEndPeriod, nullptr);
    }
    void TearDown() override {
        if (systemBeginPeriod)
            ReplaceImport("winmm.dll", "timeBeginPeriod", reinterpret_cast<void*>(systemBeginPeriod));
        if (systemEndPeriod)
            ReplaceImport("winmm.dll", "timeEndPeriod", reinterpret_cast<void*>(systemEndPeriod));
        NullToolkitTest::TearDown();
    }
};

TEST_F(TimerPeriodTest, ARunningTimerHoldsTheOneMillisecondPeriodUntilItEnds) {
    periodsBegun = 0;
    periodsEnded = 0;
    auto* timer = new TAsyncTimer(app.get());
    int ticks = 0;
    timer->SetOnTimer([&](TObject*) { ++ticks; });
    timer->SetInterval(5);
    EXPECT_EQ(periodsBegun, 0) << "asked for before any timer runs";
    timer->SetEnabled(true);
    app->Loop().RunUntil([&] { return ticks >= 2; });
    EXPECT_EQ(periodsBegun, 1);
    EXPECT_EQ(periodsEnded, 0);
    EXPECT_EQ(lastPeriod, 1);
    delete timer;
    EXPECT_EQ(periodsBegun, 1);
    EXPECT_EQ(periodsEnded, 1) << "not given back when the timer ended";
    EXPECT_EQ(lastPeriod, 1);
}

} // namespace
