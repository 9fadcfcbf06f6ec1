#include "report_ui/QV_E_CSV.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "platform/core/OemText.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/qvOLEExl_Values.h"

namespace {

constexpr int kStrCaption = 54810;
constexpr int kStrKillEmptyLines = 54801;
constexpr int kStrConvertToDos = 54802;
constexpr int kStrDelimiter = 54811;
constexpr int kStrDescription = 55219;

// Characters that the quoting itself needs: they cannot separate fields.
bool UsableDelimiter(char c) {
    return c != '"' && c != '\r' && c != '\n';
}

// Whether a spreadsheet would read the field as a formula (or, for a tab or a carriage
// return first, after trimming it): log texts come from the network. A negative figure
// ("-5", "-1 234,50") is a number and stays one.
bool ReadAsFormula(std::string_view field) {
    if (field.empty()) {
        return false;
    }
    switch (field.front()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '-':
        return !ReadCellNumber(field).has_value();
    default:
        return false;
    }
}

// A field: after a leading apostrophe when a spreadsheet would read it as a formula (the
// apostrophe marks a text for them), and quoted when it holds one of the `special`
// characters, into room for twice its length and four.
void PutField(TByteBuffer& row, std::string_view field, const std::array<bool, 256>& special) {
    const bool formula = ReadAsFormula(field);
    const bool plain = std::none_of(field.begin(), field.end(),
                                    [&](char c) { return special[static_cast<unsigned char>(c)]; });
    if (plain) {
        if (formula) {
            row.Put('\'');
        }
        row.Put(field);
        return;
    }
    row.Put('"');
    if (formula) {
        row.Put('\'');
    }
    for (char c : field) {
        if (c == '"') {
            row.Put('"');
        }
        row.Put(c);
    }
    row.Put('"');
}

} // namespace

TqvCSVExportForm::TqvCSVExportForm(TComponent* owner)
    : TqvExportOptionsForm(owner, "qvCSVExportForm", kStrCaption) {
    CB1 = AddOption("CB1", kStrKillEmptyLines);
    CB2 = AddOption("CB2", kStrConvertToDos);
    AddScales(true);
    Label4 = Named(new QLabel(EngineText(kStrDelimiter), GroupBox1), "Label4");
    E3 = Named(new QLineEdit(GroupBox1), "E3");
    Label4->setBuddy(E3);
    auto* delimiter = new QHBoxLayout;
    delimiter->addWidget(Label4);
    delimiter->addWidget(E3);
    m_options->addLayout(delimiter);
    FinishLayout();
}

TqvCSVExport::TqvCSVExport(TComponent* owner) : TqvTextExport(owner, false) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription) + " (*.csv)", "*.csv");
}

TqvCSVExport::~TqvCSVExport() {
    UnregisterExportFilter(this);
}

int TqvCSVExport::ShowModal() {
    if (!ShowDialog) {
        return mrOk;
    }
    TqvCSVExportForm form(nullptr);
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ConvertToOEM);
    form.ShowScales(ScaleX, ScaleY);
    form.E3->setText(ToQString(std::string(1, Delimiter)));
    const int result = form.ShowModal();
    form.ReadScales(ScaleX, ScaleY);
    KillEmptyLines = form.CB1->isChecked();
    ConvertToOEM = form.CB2->isChecked();
    const std::string delimiter = FromQString(form.E3->text());
    if (!delimiter.empty() && UsableDelimiter(delimiter[0])) {
        Delimiter = delimiter[0];
    }
    return result;
}

void TqvCSVExport::OnEndPage() {
    const int last = LastUsedSlot();
    TColumns columns(ColumnWidth(64.0));
    std::array<bool, 256> special{};
    for (char c : {Delimiter, '"', '\r', '\n'}) {
        special[static_cast<unsigned char>(c)] = true;
    }
    TByteBuffer& out = m_page;
    out.Clear();
    for (int slot = 0; slot <= last; ++slot) {
        // The row is made at the end of the page's bytes.
        const std::size_t start = out.Size();
        std::int64_t previous = 0;
        // The texts of one column make one field, quoted and marked as a whole.
        m_field.clear();
        ItemsByObject(Lines[static_cast<std::size_t>(slot)].get(), m_items);
        for (const TqvTextRec* item : m_items) {
            const std::int64_t column = columns(ObjectEdges(*item).first);
            if (column > previous) {
                const auto pad = static_cast<std::size_t>(column - previous);
                out.Room(pad + 2 * m_field.size() + 4);
                PutField(out, m_field, special);
                out.PutFill(Delimiter, pad);
                m_field.clear();
            }
            m_field += item->Text;
            previous = column;
        }
        out.Room(2 * m_field.size() + 4);
        PutField(out, m_field, special);
        if (KillEmptyLines && out.Size() == start) {
            continue;
        }
        if (ConvertToOEM) {
            CharToOemBuff(out.Data() + start, out.Data() + start, out.Size() - start);
        }
        out.Room(2);
        out.Put("\r\n");
    }
    WriteToStream(out.View());
}
