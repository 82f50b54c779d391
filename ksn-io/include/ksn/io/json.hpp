// The JSON data-file layer in one include: the pretty writer, the strict reader, its error
// and the records shared by the results store and the phasing snapshots.
#pragma once

#include "ksn/io/json_error.hpp"
#include "ksn/io/json_reader.hpp"
#include "ksn/io/json_records.hpp"
#include "ksn/io/json_writer.hpp"
