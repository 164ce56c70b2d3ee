// Failures of the translator's internal checks, kept out of line so that the
// inline lookups stay small.
#include "deflate/Translator.h"

#include "platform/Exceptions.h"

void TAbDfTranslator::FailLength() {
    throw EAssertionFailed("TAbDfTranslator.Translate: length should be 3..65536");
}

void TAbDfTranslator::FailDistance() {
    throw EAssertionFailed("TAbDfTranslator.Translate: distance should be 1..65536");
}
