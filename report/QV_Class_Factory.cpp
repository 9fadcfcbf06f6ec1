/*
 * Makes objects from the type codes in streams and keeps the table that maps add-in names to their
 * makers. CreateObject lets MakeObject choose the class, then numbers the result. An add-in has to
 * be registered before a stream naming it is read.
 */
#include "report/QV_Class_Factory.h"

#include <algorithm>

#include "report/QV_Class_Views.h"
#include "report/QV_State.h"

namespace {

int g_creationCounter = 0;

std::vector<TqvAddInObject>& AddInTable() {
    static std::vector<TqvAddInObject> table;
    return table;
}

std::unique_ptr<TqvView> MakeObject(std::uint8_t typeCode, const std::string& className) {
    switch (typeCode) {
    case kObjectMemo:
        return std::make_unique<TqvMemoView>();
    case kObjectPicture:
        return std::make_unique<TqvPictureView>();
    case kObjectBand:
        return std::make_unique<TqvBandView>();
    case kObjectSubReport:
        return std::make_unique<TqvSubReportView>();
    case kObjectLine:
        return std::make_unique<TqvLineView>();
    case kObjectAddIn:
        break;
    default:
        return nullptr;
    }
    for (const TqvAddInObject& entry : AddInTable()) {
        if (entry.ClassName == className) {
            std::unique_ptr<TqvView> view = entry.Create();
            // Set whatever the maker left there, since SavePageObjects writes the class name only
            // for this code.
            view->ObjectType = kObjectAddIn;
            return view;
        }
    }
    Engine.ErrorFlag = true;
    // The text accumulates: after "TA" and then "TB" fail, the second message reads "TA\rTB\r".
    Engine.ErrorText += className + "\r";
    throw EClassNotFound(Engine.ErrorText);
}

} // namespace

std::unique_ptr<TqvView> CreateObject(std::uint8_t typeCode, const std::string& className) {
    std::unique_ptr<TqvView> view = MakeObject(typeCode, className);
    if (view) {
        // An unknown code or a failed add-in uses up no number.
        view->ID = g_creationCounter++;
    }
    return view;
}

int ObjectCreationCounter() {
    return g_creationCounter;
}

void RegisterObject(std::type_index classRef, std::string className,
                    std::function<std::unique_ptr<TqvView>()> create,
                    std::shared_ptr<TGraphic> buttonBitmap, std::string buttonHint) {
    std::vector<TqvAddInObject>& table = AddInTable();
    // Compares the class, not the name; a repeated registration keeps the first maker, bitmap and
    // hint.
    if (std::any_of(table.begin(), table.end(),
                    [&](const TqvAddInObject& entry) { return entry.ClassRef == classRef; })) {
        return;
    }
    table.push_back({classRef, std::move(className), std::move(create), std::move(buttonBitmap),
                     std::move(buttonHint), false});
}

const std::vector<TqvAddInObject>& AddInObjects() {
    return AddInTable();
}
