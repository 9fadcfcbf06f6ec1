/*
 * Implements the bookkeeping of views, bands and the report component; forming and printing pages
 * happens elsewhere. A band keeps a plain pointer to each of its sources and, for one it owns, a
 * second owning pointer, and the setters change both together. The report watches its dataset and
 * preview through free notifications, so Notification can clear a pointer when its component goes.
 * The prepared-page list is replaced but never left null, because EMFPages dereferences it
 * unchecked.
 */
#include "report/QV_Class.h"

#include <algorithm>
#include <utility>

#include "platform/core/AnsiText.h"
#include "platform/core/FormatSettings.h"
#include "platform/data/DataSet.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_DSet.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kStrUntitled = 55209;

} // namespace

std::int32_t DefaultFormatWord() {
    // The low byte holds the separator: '.' (0x2E) gives 0x22E. The unsigned cast keeps a
    // character above 0x7F from turning negative and lowering the 0x200 part.
    return 0x200 + static_cast<unsigned char>(FormatSettings().DecimalSeparator);
}

TqvView::TqvView() : FormatWord(DefaultFormatWord()) {}

TqvBand::TqvBand(TqvPage* page, TqvBandType type, std::string name)
    : Page(page), Type(type), Name(std::move(name)) {}

TqvBand::~TqvBand() = default;

bool TqvBand::Used() const {
    return View != nullptr || (Type == btNone && !Objects.empty());
}

bool TqvBand::HoldsCrossCells() const {
    if (Page == nullptr) {
        return false;
    }
    for (int type : {btCrossHeader, btCrossData, btCrossFooter}) {
        const TqvBand* cross = Page->Bands[static_cast<std::size_t>(type)].get();
        // A cross band would find its own objects in its own list, so it is not compared with
        // itself.
        if (cross == nullptr || cross == this) {
            continue;
        }
        for (const TqvView* view : Objects) {
            if (std::find(cross->Objects.begin(), cross->Objects.end(), view) !=
                cross->Objects.end()) {
                return true;
            }
        }
    }
    return false;
}

void TqvBand::SetRecordSource(TqvDataset* source) {
    // Frees the owned source first, so `source` must not be the one the band already owns.
    m_ownedRecordSource.reset();
    m_recordSource = source;
}

void TqvBand::SetOwnedRecordSource(std::unique_ptr<TqvDataset> source) {
    // The pointer is taken before the move, which leaves `source` null.
    m_recordSource = source.get();
    m_ownedRecordSource = std::move(source);
}

void TqvBand::ReleaseRecordSource() {
    if (m_recordSource != nullptr) {
        // Done must come before SetRecordSource, which may free the source.
        m_recordSource->Done();
    }
    SetRecordSource(nullptr);
}

void TqvBand::SetColumnSource(TqvDataset* source) {
    m_ownedColumnSource.reset();
    m_columnSource = source;
}

void TqvBand::SetOwnedColumnSource(std::unique_ptr<TqvDataset> source) {
    m_columnSource = source.get();
    m_ownedColumnSource = std::move(source);
}

TqvReport::TqvReport(TComponent* owner)
    : TComponent(owner), m_emfPages(std::make_unique<TqvEMFPages>(*this)) {
    FileName = LoadLocalizedStr(kStrUntitled);
    ClearInfo();
}

TqvReport::~TqvReport() {
    // Withdraws both notifications, so that neither component later notifies a destroyed report.
    SetDataset(nullptr);
    SetPreview(nullptr);
}

std::unique_ptr<TqvEMFPages> TqvReport::TakeEMFPages() {
    return std::exchange(m_emfPages, std::make_unique<TqvEMFPages>(*this));
}

void TqvReport::SetEMFPages(std::unique_ptr<TqvEMFPages> pages) {
    m_emfPages = pages ? std::move(pages) : std::make_unique<TqvEMFPages>(*this);
}

void TqvReport::SetPreview(TqvCustomPreview* preview) {
    if (m_preview != nullptr) {
        m_preview->RemoveFreeNotification(this);
    }
    m_preview = preview;
    if (m_preview != nullptr) {
        m_preview->FreeNotification(this);
    }
}

void TqvReport::SetDataset(TqvDataset* dataset) {
    if (m_dataset != nullptr) {
        m_dataset->RemoveFreeNotification(this);
    }
    m_dataset = dataset;
    if (m_dataset != nullptr) {
        m_dataset->FreeNotification(this);
    }
}

void TqvReport::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == m_dataset) {
        // Assigned directly: the component is already going, so there is no notification to
        // withdraw.
        m_dataset = nullptr;
    }
    if (operation == TOperation::opRemove && component == m_preview) {
        m_preview = nullptr;
    }
}

void TqvReport::BeforePrint(TqvView& view) {
    // The blob is loaded before the handler runs. When the field is not found, the view keeps its
    // content.
    if (view.BlobDataSet != nullptr) {
        if (TField* field = view.BlobDataSet->FindField(view.BlobFieldName)) {
            view.LoadFromBlob(field);
        }
    }
    if (OnBeforePrint) {
        OnBeforePrint(view.ExpandedMemo, &view);
    }
}

TqvView* TqvReport::FindObject(std::string_view name) const {
    for (int i = 0; i < m_pages.Count(); ++i) {
        if (TqvView* view = m_pages.Pages(i)->FindObject(name)) {
            return view;
        }
    }
    return nullptr;
}
