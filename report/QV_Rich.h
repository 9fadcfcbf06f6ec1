// The rich-text object: RTF whose [expression] parts are replaced by values, measured at
// 96 pixels per inch, split over pages line by line and drawn as text at any scale; the
// unit's start, which registers it with the object factory, and the slot through which
// an interface library installs its editor window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "report/QV_Class.h"
#include "report/QV_RichEdit.h"

class TqvRichLayout;

// An add-in object (type 10, class name "TqvRichView"). Its content is RichEditor. A
// build works on a copy of it with the expressions replaced (the work text, made by
// CalcHeight, and by Print for a whole object); the parts of an object split over
// pages are cut from the same work text, so that every character is printed once.
class TqvRichView : public TqvStretcheable {
public:
    TqvRichView();
    ~TqvRichView() override;

    void Draw(TCanvas* canvas) override;
    // A whole object (SplitMode 0) or the part that fits into Height (SplitMode 2),
    // which starts where the previous part ended; the record carries the work text of
    // the part. SplitMode is 0 afterwards.
    void Print(TStream& stream) override;
    // The field's bytes: RTF, or plain text.
    void LoadFromBlob(TField* field) override;
    // The record: the common one, a flag (1 with content), the position after the
    // content, the content as RTF. Reading raises EReadError for an end position outside
    // the stream or before the content.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // The height the work text needs at the object's width, gaps included (8 for none).
    int CalcHeight() override;
    int MinHeight() override { return 8; }
    // After a part was printed: the gaps, which the continuation needs again, and while
    // text is left the height the part did not fill.
    int RemainHeight() override;

    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void RegisterProperties() override;

    static void CopyRichText(TRichEdit& target, const TRichEdit& source);
    // Replaces every [expression] of the text by its value under this object's display
    // format (the object becomes the current view), keeping the format of its "[";
    // the inserted text is not expanded again. Values' line ends start paragraphs.
    void ExpandRich(TRichEdit& edit);
    // Measuring: CharTo := the first character of the work text from FormatFrom that
    // does not fit into the object less its gaps. Drawing (within Draw): RichEditor's
    // text from FormatFrom drawn into DrawRect, as far as it fits.
    void FormatRange(bool draw);
    // The height the work text needs from FormatFrom, gaps included; 8 when it has none.
    int CalcTextHeight();
    // Opens the editor window that an interface library installed on the content; true
    // when the edit was confirmed. False when none is installed.
    bool ShowEditor();

    // Characters printed by the earlier parts of a split object.
    int CharFrom = 0;
    // The first character that did not fit in the last layout.
    int CharTo = 0;
    // Where the next layout starts.
    int FormatFrom = 0;
    // The record written next carries the work text (the part being printed).
    bool UseSharedEditor = false;
    std::unique_ptr<TRichEdit> RichEditor;

private:
    void MakeWorkText();
    // A copy of RichEditor with the expressions replaced, or RichEditor itself when it
    // has none (or with TextOnly).
    TRichEdit& WorkText();
    const TqvRichLayout& WorkLayout();
    const TqvRichLayout& DrawLayout(int width);

    bool m_workMade = false;
    std::unique_ptr<TRichEdit> m_work;
    std::unique_ptr<TqvRichLayout> m_workLayout;
    std::uint64_t m_workRevision = 0;
    std::unique_ptr<TqvRichLayout> m_drawLayout;
    std::uint64_t m_drawRevision = 0;
    // The range of the work text the record takes, and the height the part printed last
    // takes of its Height.
    int m_partFrom = 0;
    int m_partTo = 0;
    int m_partUsed = 0;
    // The last part printed nothing: the next one takes its first line whatever its
    // height, since the object would otherwise move on from page to page.
    bool m_stalled = false;
};

// The editor window of an interface library: edits the view's content and answers
// whether the edit was confirmed.
using TqvRichEditor = std::function<bool(TqvRichView& view)>;
// Empty removes the editor.
void SetRichEditor(TqvRichEditor editor);

// The unit's start: registers TqvRichView with the object factory, with a button picture
// and the description "55223" (its number in the engine's string table), so that streams
// naming the class get rich-text objects. Later calls change nothing.
void InitRichUnit();
