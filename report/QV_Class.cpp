#include "report/QV_Class.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/FormatSettings.h"
#include "platform/data/DataSet.h"
#include "platform/gui/Forms.h"
#include "report/QV_DSet.h"
#include "report/QV_State.h"

TqvBandPrinter PrintBand;

std::int32_t DefaultFormatWord() {
    return 0x200 + static_cast<unsigned char>(FormatSettings().DecimalSeparator);
}

TqvView::TqvView() : FormatWord(DefaultFormatWord()) {}

TqvBand::TqvBand(TqvPage* page, TqvBandType type, std::string name)
    : Page(page), Type(type), Name(std::move(name)) {}

TqvBand::~TqvBand() = default;

bool TqvBand::HoldsCrossCells() const {
    if (Page == nullptr) {
        return false;
    }
    for (int type : {btCrossHeader, btCrossData, btCrossFooter}) {
        const TqvBand* cross = Page->Bands[static_cast<std::size_t>(type)].get();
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
    m_ownedRecordSource.reset();
    m_recordSource = source;
}

void TqvBand::SetOwnedRecordSource(std::unique_ptr<TqvDataset> source) {
    m_recordSource = source.get();
    m_ownedRecordSource = std::move(source);
}

void TqvBand::ReleaseRecordSource() {
    if (m_recordSource != nullptr) {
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

TqvPage::TqvPage() = default;

TqvPage::~TqvPage() = default;

TqvView* TqvPage::FindObject(std::string_view name) const {
    for (const std::unique_ptr<TqvView>& view : Objects) {
        if (AnsiSameText(view->Name, name)) {
            return view.get();
        }
    }
    return nullptr;
}

TqvBand* TqvPage::FindBand(std::string_view name) const {
    for (const std::unique_ptr<TqvBand>& first : Bands) {
        for (TqvBand* band = first.get(); band != nullptr; band = band->Next.get()) {
            if (AnsiSameText(band->Name, name)) {
                return band;
            }
        }
    }
    return nullptr;
}

void TqvPage::ShowBand(TqvBand* band) {
    if (band == nullptr) {
        return;
    }
    if (band->Showing) {
        throw EReportStateError("Band " + band->Name + " is being printed already");
    }
    struct TShowing {
        TqvBand& band;
        explicit TShowing(TqvBand& b) : band(b) { band.Showing = true; }
        ~TShowing() { band.Showing = false; }
    } showing(*band);
    if (PrintBand) {
        PrintBand(*band);
    }
}

int TqvPage::LeftMargin() const {
    if (!UseMargins) {
        return 0;
    }
    return Margins.Left != 0 ? Margins.Left : PrnInfo.Ofx;
}

int TqvPage::TopMargin() const {
    if (!UseMargins) {
        return 0;
    }
    return Margins.Top != 0 ? Margins.Top : PrnInfo.Ofy;
}

int TqvPage::RightBound() const {
    if (!UseMargins) {
        return PrnInfo.Pgw;
    }
    return Margins.Right != 0 ? PrnInfo.Pgw - Margins.Right : PrnInfo.Ofx + PrnInfo.Pw;
}

TqvPage* TqvPages::Pages(int index) const {
    if (index < 0 || index >= Count()) {
        throw EListError(index);
    }
    return m_pages[static_cast<std::size_t>(index)].get();
}

TqvPage& TqvPages::Append(std::unique_ptr<TqvPage> page) {
    m_pages.push_back(std::move(page));
    return *m_pages.back();
}

TqvReport::TqvReport(TComponent* owner) : TComponent(owner) {}

TqvReport::~TqvReport() {
    SetDataset(nullptr);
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
        m_dataset = nullptr;
    }
}

void TqvReport::BeforePrint(TqvView& view) {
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
