// Toolbar pieces of the report engine's windows (a flat button and a bevelled gap that
// stack along or across the toolbar they are put on) and the placement of a window kept
// in the current user's registry.
#pragma once

#include "platform/gui/Forms.h"
#include "report_ui/QV_Ctrls.h"

// The engine's key under the current user's root.
inline constexpr char kQvRegRootKey[] = "Software\\Quorvel";

// Flat, aligned left. Put on a TPanel, it aligns to the top instead when the panel's own
// parent is aligned left or right (a vertical toolbar), else to the left.
class TqvTBButton : public TqvSpeedButton {
public:
    explicit TqvTBButton(TComponent* owner);

    void SetParent(QWidget* parent) override;
};

// A gap of 8 x 8 pixels with a groove across it (DrawBevel), aligned as TqvTBButton.
class TqvTBSeparator : public TGraphicControl {
public:
    explicit TqvTBSeparator(TComponent* owner);

    bool DrawBevel() const { return m_drawBevel; }
    void SetDrawBevel(bool drawBevel);

    void SetParent(QWidget* parent) override;

protected:
    void Paint() override;

private:
    bool m_drawBevel = true;
};

// The window's position (its frame's top-left corner), size and maximised state, in
// the section "Form\" + its class name of the engine's key. Raises ERegistryException
// when the registry cannot be written.
void SaveFormPosition(TForm& form);
// Sets the window back to normal when it was saved normal (a window saved maximised, or
// never saved, keeps its state), then gives it the saved bounds (each missing value
// keeping the window's own), moved and shrunk as needed to lie on the available area of
// the screen. A window left maximised keeps the bounds for when it is restored.
void RestoreFormPosition(TForm& form);
