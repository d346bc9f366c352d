// The published properties of fonts, controls, forms and the button.
#include "Toolkit/ToolkitClasses.h"

#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"
#include "Toolkit/Streaming.h"

namespace {

// The tables pair each identifier as it appears in stored content with its value. Integer
// properties (Charset, Color) get a table by address; the set and enumeration properties get
// theirs by reference.
const TIdentTable CharsetNames{{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}};
// Names the members of the Style set, one identifier per flag.
const TIdentTable FontStyleNames{
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
const TIdentTable AlignNames{{"alNone", alNone}, {"alTop", alTop},       {"alBottom", alBottom}, {"alLeft", alLeft},
                             {"alRight", alRight}, {"alClient", alClient}, {"alCustom", alCustom}};
const TIdentTable BorderStyleNames{{"bsNone", bsNone},         {"bsSingle", bsSingle},
                                   {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog},
                                   {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
// Stored values of Position; the form gives them meaning, this table only names them.
const TIdentTable PositionNames{{"poDesigned", poDesigned},
                                {"poDefault", poDefault},
                                {"poScreenCenter", poScreenCenter},
                                {"poDesktopCenter", poDesktopCenter},
                                {"poMainFormCenter", poMainFormCenter}};
const TIdentTable WindowStateNames{{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}};

} // namespace

// RegisterBaseClasses runs before the early return, so a repeated call still reaches it;
// TPersistent and TComponent, the bases named in the registrations below, come from there.
void RegisterToolkitClasses() {
    RegisterBaseClasses();
    TClassRegistry& registry = TClassRegistry::Instance();
    // TControl serves as the mark that the whole set is in the registry: once it is found, a later
    // call returns here and registers nothing twice.
    if (registry.Find(TControl::StaticClassName()) != nullptr) return;

    // Font colour and control colour share one name table, ColorNames(), so both accept the same
    // colour identifiers.
    RegisterClass<TFont, TPersistent>()
        .Integer("Charset", &TFont::Charset, &TFont::SetCharset, &CharsetNames)
        .Integer("Color", &TFont::Color, &TFont::SetColor, &ColorNames())
        .Integer("Height", &TFont::Height, &TFont::SetHeight)
        .String("Name", &TFont::Name, &TFont::SetName)
        .Integer("Size", &TFont::Size, &TFont::SetSize)
        .Set("Style", &TFont::Style, &TFont::SetStyle, FontStyleNames);

    // The top of the control classes replaces the design-time Left and Top of TComponent with real ones.
    RegisterClass<TControl, TComponent>()
        .Integer("Left", &TControl::Left, &TControl::SetLeft)
        .Integer("Top", &TControl::Top, &TControl::SetTop)
        .Integer("Width", &TControl::Width, &TControl::SetWidth)
        .Integer("Height", &TControl::Height, &TControl::SetHeight)
        .Integer("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth)
        .Integer("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight)
        .Enumeration("Align", &TControl::Align, &TControl::SetAlign, AlignNames)
        .Boolean("Visible", &TControl::Visible, &TControl::SetVisible)
        .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled)
        .String("Caption", &TControl::Caption, &TControl::SetCaption)
        .Object("Font", [](TControl& c) -> TFont& { return c.Font(); })
        .Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont)
        .Integer("Color", &TControl::Color, &TControl::SetColor, &ColorNames())
        .Event("OnClick", &TControl::SetOnClick)
        .Event("OnDblClick", &TControl::SetOnDblClick)
        .Event("OnMouseDown", &TControl::SetOnMouseDown)
        .Event("OnMouseUp", &TControl::SetOnMouseUp)
        .Event("OnMouseMove", &TControl::SetOnMouseMove)
        .Event("OnMouseEnter", &TControl::SetOnMouseEnter)
        .Event("OnMouseLeave", &TControl::SetOnMouseLeave)
        .Event("OnResize", &TControl::SetOnResize)
        // A control stands in the windowed control its block is nested in; top-level ones (forms) in
        // none.
        .Placement([](TComponent& child, TComponent& parent, TComponent& root) {
            (void)root;
            // The placement is registered with TControl, so the child is taken to be a TControl or
            // one of its descendants.
            auto& control = static_cast<TControl&>(child);
            // Only a windowed control can hold children: a control nested in a non-windowed one,
            // or in a component that is no control, raises EPropertyError naming both.
            auto* window = dynamic_cast<TWinControl*>(&parent);
            if (window == nullptr)
                throw EPropertyError(
                    Format("a %s cannot stand inside %s, which is no window", child.ClassName(), parent.Name().c_str()));
            control.SetParent(window);
        });
    // TWinControl inherits every TControl property and the placement, and adds only the key event.
    RegisterClass<TWinControl, TControl>().Event("OnKeyDown", &TWinControl::SetOnKeyDown);
    // Registered with no properties of its own, so stored content can name it and gets exactly
    // what TWinControl offers.
    RegisterClass<TCustomControl, TWinControl>();

    RegisterClass<TForm, TWinControl>()
        .Enumeration("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle, BorderStyleNames)
        .Enumeration("Position", &TForm::Position, &TForm::SetPosition, PositionNames)
        .Enumeration("WindowState", &TForm::WindowState, &TForm::SetWindowState, WindowStateNames)
        .Event("OnCreate", &TForm::SetOnCreate)
        .Event("OnShow", &TForm::SetOnShow)
        .Event("OnHide", &TForm::SetOnHide)
        .Event("OnClose", &TForm::SetOnClose)
        .Event("OnCloseQuery", &TForm::SetOnCloseQuery)
        // OnCreate always runs once the whole content is loaded; content asking for the other order
        // asks for something this toolkit does not do.
        .Boolean(
            "OldCreateOrder", [](const TForm&) { return false; },
            [](TForm&, bool v) {
                // OldCreateOrder always reads false; writing false is accepted and does nothing,
                // so content that stores the default loads, and only true is refused.
                if (v) throw EPropertyError("OnCreate runs after loading; the old creation order is not supported");
            })
        // The resolution and text height the form was designed at; fonts are stored in pixels, so
        // neither changes anything here.
        .DesignInteger("PixelsPerInch")
        .DesignInteger("TextHeight");

    // Of the classes here, only the button is registered with a factory, which builds it with its
    // owner.
    RegisterClass<TButton, TWinControl>([](TComponent* owner) { return new TButton(owner); })
        .Integer("TabOrder", &TButton::TabOrder, &TButton::SetTabOrder)
        .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
}
