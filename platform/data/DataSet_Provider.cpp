// TDataSet: the framework's neutral answers to a data provider.
#include "platform/data/DataSet.h"

#include "platform/data/Params.h"

// The text queries answer with an empty string, and a data set with such details overrides them.
std::string TDataSet::PSGetQuoteChar() {
    return {};
}

std::string TDataSet::PSGetTableName() {
    return {};
}

std::string TDataSet::PSGetKeyFields() {
    return {};
}

void TDataSet::PSSetCommandText(const std::string& /*text*/) {}

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(const Exception& error,
                                                             const EUpdateError* previous) {
    // Carries on the message and the previous error's code, or 0 without one. The kept copy is a
    // plain Exception, so anything a derived class adds is not in it.
    return std::make_unique<EUpdateError>(error.Message(), std::make_shared<Exception>(error),
                                          previous != nullptr ? previous->ErrorCode() : 0, 0);
}

bool TDataSet::PSInTransaction() {
    return false;
}

bool TDataSet::PSIsSQLBased() {
    return false;
}

bool TDataSet::PSIsSQLSupported() {
    return false;
}

void TDataSet::PSStartTransaction() {}

void TDataSet::PSEndTransaction(bool /*commit*/) {}

void TDataSet::PSExecute() {}

void TDataSet::PSReset() {}

// There are no parameters to hand out, so callers must expect a null pointer.
TParams* TDataSet::PSGetParams() {
    return nullptr;
}

void TDataSet::PSSetParams(const TParams& /*params*/) {}

int TDataSet::PSExecuteStatement(const std::string& /*sql*/, const TParams& /*params*/,
                                 std::unique_ptr<TDataSet>* /*resultSet*/) {
    // Nothing is run: the count is zero and the result set pointer is left untouched.
    return 0;
}

bool TDataSet::PSUpdateRecord(TUpdateKind /*updateKind*/, TDataSet& /*delta*/) {
    return false;
}
