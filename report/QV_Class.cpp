#include "report/QV_Class.h"

#include <algorithm>

#include "platform/gui/Forms.h"

TqvBand::TqvBand(TqvPage* page, TqvBandType type, std::string name)
    : Page(page), Type(type), Name(std::move(name)) {}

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

TqvPage::TqvPage() = default;

TqvPage::~TqvPage() = default;

TqvReport::TqvReport(TComponent* owner) : TComponent(owner) {}
