// The one method table of the Risk interface: a row per slot 0-155 with the method's name as
// clients spell it, its service routine, how the interface implements it and its parameters in
// call order. The component's service table, the interface's stubs, forwarders and trace texts
// and the clients are all generated from this list, so a method is added or changed here only.
#pragma once
#include <cstdint>

// RISK_METHODS(X) expands X once per slot, in slot order:
//
//   X(slot, Method, routine, implementation, arity, kind1, name1, kind2, name2, ...)
//
// - Method: the name clients call ("Risk::" and this name in monitor and trace texts).
// - routine: the service routine that carries the call out, `rskuvq_` and the method name
//   (the first letter lower-case for openEnvironment, saveEnvironmentAs and getEnvInfo only);
//   `none` where no service routine runs.
// - implementation: `service` (the routine is called with the service context, the parameters
//   in order and the address of a reply length), `none` (the method is not implemented: the
//   call returns 3 at once, runs nothing and allocates no reply) or `own` (slots 0 and 1, which
//   the interface layer carries out itself: keeping the parent, handing out the Methods
//   interface).
// - arity and the (kind, name) pairs of the in-parameters in order. Kinds: `string` (address of
//   a NUL-terminated byte string), `int32` (signed 32-bit value), `object` (the parent, slot 0
//   only). Every method from slot 2 on also has the reply as its last, out parameter; it is not
//   listed here.
//
// Four service rows always refuse (status 1 and "Error <Method> not implemented."): NewModelInfo,
// SetModelInfo, DeleteModel and DeleteCatalogEntry. SetCatalogEntryInfo dispatches on its name
// to seven actions that have no slot of their own (component/services/service_table.h).
//
// X must be a variadic macro: rows have between 0 and 4 parameters.
#define RISK_METHODS(X) \
    X(0, SetParent, none, own, 1, object, parent)                                                                                       \
    X(1, GetMethodsInterface, none, own, 0)                                                                                             \
    X(2, OpenEnvironment, rskuvq_openEnvironment, service, 1, string, EnvironmentName)                                                  \
    X(3, SaveEnvironmentAs, rskuvq_saveEnvironmentAs, service, 1, string, EnvironmentName)                                              \
    X(4, GetEnvInfo, rskuvq_getEnvInfo, service, 0)                                                                                     \
    X(5, IsCurrentEnvChanged, rskuvq_IsCurrentEnvChanged, service, 1, string, byOthersFlag)                                             \
    X(6, GetFilesInSearch, rskuvq_GetFilesInSearch, service, 2, string, type, string, sample)                                           \
    X(7, GetEnvNameList, rskuvq_GetEnvNameList, service, 0)                                                                             \
    X(8, GetEnvOptions, rskuvq_GetEnvOptions, service, 0)                                                                               \
    X(9, NewEnvironment, rskuvq_NewEnvironment, service, 1, string, inputXML)                                                           \
    X(10, AddModel, rskuvq_AddModel, service, 3, string, modelName, string, modelDesc, string, kindFlag)                                \
    X(11, AddPackageSymbol, rskuvq_AddPackageSymbol, service, 3, string, name, string, type, string, description)                       \
    X(12, BrowseModel, none, none, 2, string, modelName, string, kindFlag)                                                              \
    X(13, CheckArraysElements, none, none, 1, string, arrayXML)                                                                         \
    X(14, CheckEnvWriteStatus, rskuvq_CheckEnvWriteStatus, service, 1, string, envName)                                                 \
    X(15, CheckFile, rskuvq_CheckFile, service, 4, string, fileName, string, type, string, inputOutputFlag, string, autosearchFlag)     \
    X(16, CheckPath, none, none, 1, string, pathName)                                                                                   \
    X(17, CheckReportKind, rskuvq_CheckReportKind, service, 1, string, name)                                                            \
    X(18, CheckReserveVariable, rskuvq_CheckReserveVariable, service, 1, string, varName)                                               \
    X(19, CheckTtypeForChild, none, none, 1, string, className)                                                                         \
    X(20, CheckVarForTtypeUse, none, none, 1, string, classVarName)                                                                     \
    X(21, ConvertReportList, none, none, 1, string, inputXML)                                                                           \
    X(22, CopyProject, none, none, 3, string, projName, string, newName, string, newDesc)                                               \
    X(23, CreateIniMetabase, none, none, 2, string, metabaseName, string, mddbName)                                                     \
    X(24, DeleteEnvironment, rskuvq_DeleteEnvironment, service, 1, string, envName)                                                     \
    X(25, GetLibraryMember, rskuvq_GetLibraryMember, service, 2, string, fileName, string, read_writeFlag)                              \
    X(26, GetSearchPaths, rskuvq_GetSearchPaths, service, 0)                                                                            \
    X(27, SearchPath, rskuvq_SearchPath, service, 2, string, fileName, string, type)                                                    \
    X(28, SetDebugOptions, rskuvq_SetDebugOptions, service, 1, string, returnedXML)                                                     \
    X(29, SetEnvInfo, rskuvq_SetEnvInfo, service, 1, string, inputXML)                                                                  \
    X(30, SetEnvOptions, rskuvq_SetEnvOptions, service, 1, string, returnedXML)                                                         \
    X(31, SetFlagChanged, rskuvq_SetFlagChanged, service, 0)                                                                            \
    X(32, SetSearchPaths, rskuvq_SetSearchPaths, service, 1, string, returnedXML)                                                       \
    X(33, SetTdataInfo, rskuvq_SetTdataInfo, service, 2, int32, createFlag, string, inputXML)                                           \
    X(34, DeleteTdata, rskuvq_DeleteTdata, service, 1, string, name)                                                                    \
    X(35, GetTdatasList, rskuvq_GetTdatasList, service, 0)                                                                              \
    X(36, GetTdataInfo, rskuvq_GetTdataInfo, service, 1, string, name)                                                                  \
    X(37, DeleteTsource, rskuvq_DeleteTsource, service, 1, string, name)                                                                \
    X(38, GetTsourcesList, rskuvq_GetTsourcesList, service, 0)                                                                          \
    X(39, GetTsourceInfo, rskuvq_GetTsourceInfo, service, 1, string, name)                                                              \
    X(40, SetTsourceInfo, rskuvq_SetTsourceInfo, service, 2, int32, createFlag, string, inputXML)                                       \
    X(41, SetFilterInfo, rskuvq_SetFilterInfo, service, 2, int32, createFlag, string, inputXML)                                         \
    X(42, GetFilterInfo, rskuvq_GetFilterInfo, service, 1, string, name)                                                                \
    X(43, GetFiltersList, rskuvq_GetFiltersList, service, 0)                                                                            \
    X(44, DeleteFilter, rskuvq_DeleteFilter, service, 1, string, name)                                                                  \
    X(45, ValidateFilterInfo, rskuvq_ValidateFilterInfo, service, 1, string, inputXML)                                                  \
    X(46, GetTfilesList, rskuvq_GetTfilesList, service, 0)                                                                              \
    X(47, GetTfileInfo, rskuvq_GetTfileInfo, service, 1, string, name)                                                                  \
    X(48, CreateSetTfileInfo, rskuvq_CreateSetTfileInfo, service, 3, int32, createFlag, string, filterXML, string, inputXML)            \
    X(49, DeleteTfile, rskuvq_DeleteTfile, service, 1, string, name)                                                                    \
    X(50, GetTfileTransList, rskuvq_GetTfileTransList, service, 2, string, name, string, filterXML)                                     \
    X(51, GetTransactionType, rskuvq_GetTransactionType, service, 1, string, className)                                                 \
    X(52, GetTransactionTypesList, rskuvq_GetTransactionTypesList, service, 0)                                                          \
    X(53, ViewEnvInfo, rskuvq_ViewEnvInfo, service, 1, string, inputXML)                                                                \
    X(54, GetProjectsList, rskuvq_GetProjectsList, service, 0)                                                                          \
    X(55, GetAnalysisList, rskuvq_GetAnalysisList, service, 1, int32, typeCode)                                                         \
    X(56, GetRiskFactorList, rskuvq_GetRiskFactorList, service, 0)                                                                      \
    X(57, GetVariablesByGroups, rskuvq_GetVariablesByGroups, service, 0)                                                                \
    X(58, GetVariablesList, rskuvq_GetVariablesList, service, 3, string, kindFlag, string, dataFlag, string, roleFlag)                  \
    X(59, GetInputdsByTypes, rskuvq_GetInputdsByTypes, service, 1, string, type)                                                        \
    X(60, GetAnalysisInfo, rskuvq_GetAnalysisInfo, service, 1, string, name)                                                            \
    X(61, GetGenerators, rskuvq_GetGenerators, service, 0)                                                                              \
    X(62, GetErrorModels, rskuvq_GetErrorModels, service, 0)                                                                            \
    X(63, GetTransStatsList, rskuvq_GetTransStatsList, service, 0)                                                                      \
    X(64, GetCrossClassList, rskuvq_GetCrossClassList, service, 0)                                                                      \
    X(65, GetCrossClassVars, rskuvq_GetCrossClassVars, service, 1, string, nolableFlag)                                                 \
    X(66, GetOutputsList, rskuvq_GetOutputsList, service, 0)                                                                            \
    X(67, GetOutputDetail, rskuvq_GetOutputDetail, service, 1, string, name)                                                            \
    X(68, GetMktDsTypesList, rskuvq_GetMktDsTypesList, service, 0)                                                                      \
    X(69, GetInputdsList, rskuvq_GetInputdsList, service, 0)                                                                            \
    X(70, GetInputdsInfo, rskuvq_GetInputdsInfo, service, 1, string, name)                                                              \
    X(71, GetParameterMatrixList, rskuvq_GetParameterMatrixList, service, 1, string, linearTransFlag)                                   \
    X(72, GetParameterMatrixInfo, rskuvq_GetParameterMatrixInfo, service, 1, string, name)                                              \
    X(73, GetPrsList, rskuvq_GetPrsList, service, 0)                                                                                    \
    X(74, GetPrsInfo, rskuvq_GetPrsInfo, service, 1, string, name)                                                                      \
    X(75, GetModelsByInterval, rskuvq_GetModelsByInterval, service, 0)                                                                  \
    X(76, GetModelsList, rskuvq_GetModelsList, service, 1, string, kindFlag)                                                            \
    X(77, GetReportTypes, rskuvq_GetReportTypes, service, 0)                                                                            \
    X(78, GetReportsByTypes, rskuvq_GetReportsByTypes, service, 0)                                                                      \
    X(79, GetVariablesByRoles, rskuvq_GetVariablesByRoles, service, 0)                                                                  \
    X(80, GetTimegridList, rskuvq_GetTimegridList, service, 0)                                                                          \
    X(81, GetTransVarsList, rskuvq_GetTransVarsList, service, 0)                                                                        \
    X(82, GetPackageList, rskuvq_GetPackageList, service, 2, string, type, string, formatFlag)                                          \
    X(83, GetEntriesInPackage, rskuvq_GetEntriesInPackage, service, 2, string, packageName, string, type)                               \
    X(84, GetMethodType, rskuvq_GetMethodType, service, 1, string, instrumentFlag)                                                      \
    X(85, GetGenTransformByTypes, rskuvq_GetGenTransformByTypes, service, 1, string, type)                                              \
    X(86, GetGenTransformList, rskuvq_GetGenTransformList, service, 0)                                                                  \
    X(87, GetGenTransformInfo, rskuvq_GetGenTransformInfo, service, 1, string, name)                                                    \
    X(88, GetProperty, rskuvq_GetProperty, service, 2, string, name, string, type)                                                      \
    X(89, DeleteAnalysis, rskuvq_DeleteAnalysis, service, 1, string, name)                                                              \
    X(90, GetRiskreportInfo, rskuvq_GetRiskreportInfo, service, 1, string, name)                                                        \
    X(91, GetCrossClassInfo, rskuvq_GetCrossClassInfo, service, 1, string, name)                                                        \
    X(92, SetCrossClassInfo, rskuvq_SetCrossClassInfo, service, 2, int32, newCssFlag, string, returnXML)                                \
    X(93, DeleteCrossClass, rskuvq_DeleteCrossClass, service, 1, string, name)                                                          \
    X(94, SetCurrencyList, rskuvq_SetCurrencyList, service, 0)                                                                          \
    X(95, GetCurrencyCodesList, rskuvq_GetCurrencyCodesList, service, 1, string, displayFlag)                                           \
    X(96, GetCurrencyInfo, rskuvq_GetCurrencyInfo, service, 1, string, currencyCode)                                                    \
    X(97, SetCurrencyDisplay, rskuvq_SetCurrencyDisplay, service, 2, string, currencyCode, int32, displayFlag)                          \
    X(98, SetAnalysisInfo, rskuvq_SetAnalysisInfo, service, 2, int32, newAnalysisFlag, string, returnXML)                               \
    X(99, NewInputdsInfo, rskuvq_NewInputdsInfo, service, 0)                                                                            \
    X(100, SetInputdsInfo, rskuvq_SetInputdsInfo, service, 2, int32, createFlag, string, inputXML)                                      \
    X(101, DeleteInputds, rskuvq_DeleteInputds, service, 1, string, name)                                                               \
    X(102, GetRates, rskuvq_GetRates, service, 1, string, inputXML)                                                                     \
    X(103, SetGenTransformInfo, rskuvq_SetGenTransformInfo, service, 1, string, inputXML)                                               \
    X(104, DeleteGenTransform, rskuvq_DeleteGenTransform, service, 1, string, name)                                                     \
    X(105, GetRiskreportOpenInfo, rskuvq_GetRiskreportOpenInfo, service, 3, string, outputName, string, reportName, string, optionFlag) \
    X(106, GetMatrixColumnsRows, rskuvq_GetMatrixColumnsRows, service, 1, string, inputXML)                                             \
    X(107, NewParameterMatrixInfo, rskuvq_NewParameterMatrixInfo, service, 0)                                                           \
    X(108, SetParameterMatrixInfo, rskuvq_SetParameterMatrixInfo, service, 1, string, inputXML)                                         \
    X(109, DeleteParameterMatrix, rskuvq_DeleteParameterMatrix, service, 1, string, name)                                               \
    X(110, NewTdataInfo, rskuvq_NewTdataInfo, service, 0)                                                                               \
    X(111, GetVarsInPds, rskuvq_GetVarsInPds, service, 3, string, format, string, requiredOptional, string, instrumentType)             \
    X(112, GetTransVarValues, rskuvq_GetTransVarValues, service, 2, string, inputVarName, string, tfileListToReadXML)                   \
    X(113, NewTsourceInfo, rskuvq_NewTsourceInfo, service, 0)                                                                           \
    X(114, GetPrices, rskuvq_GetPrices, service, 1, string, inputXML)                                                                   \
    X(115, GetProjectInfo, rskuvq_GetProjectInfo, service, 1, string, name)                                                             \
    X(116, NewProjectInfo, rskuvq_NewProjectInfo, service, 0)                                                                           \
    X(117, DeleteProject, rskuvq_DeleteProject, service, 1, string, projectName)                                                        \
    X(118, SetProjectInfo, rskuvq_SetProjectInfo, service, 2, int32, newProjFlag, string, returnXML)                                    \
    X(119, OpenGraphDataset, rskuvq_OpenGraphDataset, service, 2, string, datasetName, string, labelOptional)                           \
    X(120, GetGraphList, rskuvq_GetGraphList, service, 0)                                                                               \
    X(121, UpdateGraph, rskuvq_UpdateGraph, service, 3, string, actionName, int32, byVarIndex, int32, byValueIndex)                     \
    X(122, SetRunOptions, rskuvq_SetRunOptions, service, 1, string, returnedXML)                                                        \
    X(123, RunProject, rskuvq_RunProject, service, 2, string, inputXML, string, reportsXML)                                             \
    X(124, UpdateGraphSimpart, rskuvq_UpdateGraphSimpart, service, 1, string, simulationPart)                                           \
    X(125, GetRunTraceOptions, rskuvq_GetRunTraceOptions, service, 0)                                                                   \
    X(126, GetStaticTraceOptions, rskuvq_GetStaticTraceOptions, service, 0)                                                             \
    X(127, SetRunTraceOptions, rskuvq_SetRunTraceOptions, service, 1, string, returnedXML)                                              \
    X(128, SetStaticTraceOptions, rskuvq_SetStaticTraceOptions, service, 1, string, returnedXML)                                        \
    X(129, SetPrsInfo, rskuvq_SetPrsInfo, service, 2, int32, newPrsFlag, string, returnXML)                                             \
    X(130, DeletePrs, rskuvq_DeletePrs, service, 1, string, prsName)                                                                    \
    X(131, GetVariable, rskuvq_GetVariable, service, 1, string, varName)                                                                \
    X(132, NewVariable, rskuvq_NewVariable, service, 0)                                                                                 \
    X(133, SetVariable, rskuvq_SetVariable, service, 1, string, classXML)                                                               \
    X(134, DeleteVariable, rskuvq_DeleteVariable, service, 1, string, varName)                                                          \
    X(135, ValidRoletypePair, rskuvq_ValidRoletypePair, service, 3, string, varKind, string, varRole, string, varType)                  \
    X(136, GetVarkindsList, rskuvq_GetVarkindsList, service, 0)                                                                         \
    X(137, GetAllVariables, rskuvq_GetAllVariables, service, 2, string, kindFlag, string, dataFlag)                                     \
    X(138, CloseGraphDataset, rskuvq_CloseGraphDataset, service, 0)                                                                     \
    X(139, NewTransStatsInfo, rskuvq_NewTransStatsInfo, service, 0)                                                                     \
    X(140, GetTransStatsInfo, rskuvq_GetTransStatsInfo, service, 1, string, name)                                                       \
    X(141, SetTransStatsInfo, rskuvq_SetTransStatsInfo, service, 1, string, inputXML)                                                   \
    X(142, DeleteTransStats, rskuvq_DeleteTransStats, service, 1, string, name)                                                         \
    X(143, NewTimegridInfo, rskuvq_NewTimegridInfo, service, 0)                                                                         \
    X(144, GetTimegridInfo, rskuvq_GetTimegridInfo, service, 1, string, name)                                                           \
    X(145, SetTimegridInfo, rskuvq_SetTimegridInfo, service, 1, string, inputXML)                                                       \
    X(146, DeleteTimegrid, rskuvq_DeleteTimegrid, service, 1, string, name)                                                             \
    X(147, GetRFCategoriesList, rskuvq_GetRFCategoriesList, service, 0)                                                                 \
    X(148, SetRFCategoriesList, rskuvq_SetRFCategoriesList, service, 1, string, inputXML)                                               \
    X(149, NewModelInfo, rskuvq_NewModelInfo, service, 1, string, kind)                                                                 \
    X(150, GetModelInfo, rskuvq_GetModelInfo, service, 1, string, name)                                                                 \
    X(151, SetModelInfo, rskuvq_SetModelInfo, service, 1, string, inputXML)                                                             \
    X(152, DeleteModel, rskuvq_DeleteModel, service, 1, string, name)                                                                   \
    X(153, SetCatalogEntryInfo, rskuvq_SetCatalogEntryInfo, service, 2, string, name, string, inputXML)                                 \
    X(154, GetCatalogEntryInfo, rskuvq_GetCatalogEntryInfo, service, 2, string, name, string, type)                                     \
    X(155, DeleteCatalogEntry, rskuvq_DeleteCatalogEntry, service, 1, string, name)                                                    

// The number of slots.
#define RISK_METHOD_COUNT 156

// Helpers for expanding a row's parameters. RISK_PARAM_TYPE(kind) is the C++ type of a kind;
// RISK_TYPED_PARAMS(arity, pairs...) gives "type name, type name" (nothing for arity 0);
// RISK_PARAM_NAMES(arity, pairs...) gives "name, name".
#define RISK_PARAM_TYPE(kind) RISK_PARAM_TYPE_##kind
// The string kind is passed as a bare pointer, so a service sees the text only up to its first
// NUL. For that reason InProcessClient::request refuses any string value that contains '\0' rather
// than passing it on cut short, and it points the parameter at the std::string's c_str() for the
// duration of the call.
#define RISK_PARAM_TYPE_string const char*
// The int32 kind is passed by value. A client value for such a parameter must hold the int32_t
// alternative of its variant, and a string value for a string parameter; InProcessClient::request
// refuses the call on any mismatch.
#define RISK_PARAM_TYPE_int32 int32_t
// The object kind occurs in slot 0's row only. The forms header declares SetParent's stub by hand
// with a void* parent, and its own-rows helper drops slots 0 and 1, so the reply-method forms
// never expand this type.
#define RISK_PARAM_TYPE_object void*

// Picks the helper for the row's arity by token pasting. For example, RISK_TYPED_PARAMS(2, string,
// type, string, sample) becomes RISK_TYPED_PARAMS_2(string, type, string, sample) and then const
// char* type, const char* sample. The arity must reach this macro as a literal from 0 to 4,
// because any other token names a helper that does not exist.
#define RISK_TYPED_PARAMS(arity, ...) RISK_TYPED_PARAMS_##arity(__VA_ARGS__)
// Expands to nothing, so a caller that needs a comma before the parameters must add it only when
// the arity is not 0. This is why the forms header wraps these helpers in its RSK_COMMA_ variants,
// which put the comma inside the arity 1 to 4 cases.
#define RISK_TYPED_PARAMS_0()
// For example, slot 2's pair (string, EnvironmentName) gives const char* EnvironmentName.
#define RISK_TYPED_PARAMS_1(k1, n1) RISK_PARAM_TYPE(k1) n1
// For example, slot 33's pairs (int32, createFlag, string, inputXML) give int32_t createFlag,
// const char* inputXML. The order is the row's order, which is the call order.
#define RISK_TYPED_PARAMS_2(k1, n1, k2, n2) RISK_PARAM_TYPE(k1) n1, RISK_PARAM_TYPE(k2) n2
// For example, slot 10's three string pairs give const char* modelName, const char* modelDesc,
// const char* kindFlag.
#define RISK_TYPED_PARAMS_3(k1, n1, k2, n2, k3, n3) \
    RISK_PARAM_TYPE(k1) n1, RISK_PARAM_TYPE(k2) n2, RISK_PARAM_TYPE(k3) n3
// Four is the largest arity in the table (slot 15, CheckFile), which is why risk_method keeps
// exactly four parameter descriptions and the client builds a four-element value array.
#define RISK_TYPED_PARAMS_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    RISK_PARAM_TYPE(k1) n1, RISK_PARAM_TYPE(k2) n2, RISK_PARAM_TYPE(k3) n3, RISK_PARAM_TYPE(k4) n4

// Drops the kind of each pair and keeps the names, so that arguments declared with
// RISK_TYPED_PARAMS can be passed on unchanged to the next call in the same order. The pair list
// must be the same as in the declaration.
#define RISK_PARAM_NAMES(arity, ...) RISK_PARAM_NAMES_##arity(__VA_ARGS__)
// Used by rows with no in-parameters, such as GetEnvInfo (slot 4). Like the typed helper, it
// leaves nothing, not even a comma.
#define RISK_PARAM_NAMES_0()
#define RISK_PARAM_NAMES_1(k1, n1) n1
#define RISK_PARAM_NAMES_2(k1, n1, k2, n2) n1, n2
#define RISK_PARAM_NAMES_3(k1, n1, k2, n2, k3, n3) n1, n2, n3
// For example, CheckFile's four pairs give fileName, type, inputOutputFlag, autosearchFlag.
#define RISK_PARAM_NAMES_4(k1, n1, k2, n2, k3, n3, k4, n4) n1, n2, n3, n4

// A described form of the table for code that walks it at run time (traces, the generic
// caller, tests): the parameter kinds and names as data.
enum class risk_param_kind : uint8_t { string, int32, object };
// Mirrors the implementation column of a row. InProcessClient::call and request do not read this
// field: a row marked none is still handed to qor_om_call_risk like any service row, and the code
// it returns goes back to the caller.
enum class risk_implementation : uint8_t { service, none, own };

// One in-parameter as data. Its name is the row's name token turned into a string literal, such as
// "EnvironmentName", so it lives for the whole program.
struct risk_param {
    // The client compares this kind with the alternative held by the caller's value: int32 expects
    // int32_t, and every other kind expects std::string.
    risk_param_kind kind;
    // Null in the unused entries of a row whose arity is below 4 (see params).
    const char* name;
};

// One row of RISK_METHODS as data. InProcessClient::call scans every row for the exact,
// case-sensitive name; it refuses slot 0 and a wrong number of values, and then sends slot s as
// method number s + 2.
struct risk_method {
    // Equal to this row's index in risk_methods, which the static_asserts below enforce. This lets
    // code index by slot directly, as InProcessClient::request does with risk_methods[slot].
    int slot;
    // The row's method token made into a string, so "OpenEnvironment" for slot 2, without the
    // "Risk::" prefix.
    const char* name;           // as clients spell it
    // Built by risk_routine_name from the routine column. It is null for slots 0 and 1 and for
    // rows such as BrowseModel (slot 12) whose column is none; otherwise it is the symbol as text,
    // for example "rskuvq_openEnvironment".
    const char* routine;        // the service routine's symbol, or null
    // Set from the implementation column through the RISK_IMPLEMENTATION_ macros below.
    risk_implementation implementation;
    // The number of valid entries in params, from 0 to 4. For slots 2 and up it does not count the
    // reply, which the table leaves unlisted.
    int arity;
    // Only the first arity entries come from the row. Aggregate initialisation value-initialises
    // the rest, which gives kind string (the enumerator with value 0) and a null name. So code
    // must stop at arity; for example, slot 6 has valid params[0] and params[1], while params[2]
    // and params[3] are zeroed.
    risk_param params[4];
};

// Maps a row's kind token to its enumerator by pasting. A kind misspelled in the table names no
// macro, and the build fails.
#define RISK_PARAM_DESC_KIND_string risk_param_kind::string
#define RISK_PARAM_DESC_KIND_int32 risk_param_kind::int32
#define RISK_PARAM_DESC_KIND_object risk_param_kind::object
// Turns the name token into a string with #. For example, RISK_PARAM_DESC(int32, createFlag)
// becomes risk_param{risk_param_kind::int32, "createFlag"}.
#define RISK_PARAM_DESC(kind, name) risk_param{RISK_PARAM_DESC_KIND_##kind, #name}
// Dispatches on arity in the same way as RISK_TYPED_PARAMS, and produces the comma-separated
// initialisers that RISK_METHOD_DESC places inside braces.
#define RISK_PARAM_DESCS(arity, ...) RISK_PARAM_DESCS_##arity(__VA_ARGS__)
// With no parameters the braces in RISK_METHOD_DESC stay empty, so all four entries are
// value-initialised.
#define RISK_PARAM_DESCS_0()
#define RISK_PARAM_DESCS_1(k1, n1) RISK_PARAM_DESC(k1, n1)
// For example, slot 6 gives {string, "type"}, {string, "sample"}.
#define RISK_PARAM_DESCS_2(k1, n1, k2, n2) RISK_PARAM_DESC(k1, n1), RISK_PARAM_DESC(k2, n2)
#define RISK_PARAM_DESCS_3(k1, n1, k2, n2, k3, n3) \
    RISK_PARAM_DESC(k1, n1), RISK_PARAM_DESC(k2, n2), RISK_PARAM_DESC(k3, n3)
// Covers CheckFile (slot 15), the only row that uses all four entries.
#define RISK_PARAM_DESCS_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    RISK_PARAM_DESC(k1, n1), RISK_PARAM_DESC(k2, n2), RISK_PARAM_DESC(k3, n3), RISK_PARAM_DESC(k4, n4)

// Pasted from the implementation column. Only service, none and own are defined, so any other word
// there stops the build.
#define RISK_IMPLEMENTATION_service risk_implementation::service
#define RISK_IMPLEMENTATION_none risk_implementation::none
#define RISK_IMPLEMENTATION_own risk_implementation::own

// Builds one initialiser per row, followed by a comma so the rows can follow one another inside
// the array braces. __VA_OPT__(, ) puts a comma after arity only when the row has pairs. Traced
// for slot 12: risk_method{12, "BrowseModel", nullptr (from "none"), risk_implementation::none, 2,
// {{string, "modelName"}, {string, "kindFlag"}}},. For slot 4 the result is risk_method{4,
// "GetEnvInfo", "rskuvq_getEnvInfo", risk_implementation::service, 0, {}},.
#define RISK_METHOD_DESC(slot, method, routine, impl, arity, ...)                                 \
    risk_method{slot, #method, risk_routine_name(#routine), RISK_IMPLEMENTATION_##impl, arity,   \
                {RISK_PARAM_DESCS(arity __VA_OPT__(, ) __VA_ARGS__)}},

// "none" in the routine column means no routine.
constexpr const char* risk_routine_name(const char* symbol) {
    // Compares character by character instead of calling strcmp so that it can run in a constant
    // expression for the constexpr table. The && chain stops at the first mismatch, so no
    // character past a shorter string's terminator is read. For example, "rskuvq_GetEnvInfo" stops
    // at symbol[0], and "none" matches all five checks. Any other symbol, such as one starting
    // "none" with more characters, is returned unchanged as the same literal.
    return (symbol[0] == 'n' && symbol[1] == 'o' && symbol[2] == 'n' && symbol[3] == 'e' && symbol[4] == 0)
               ? nullptr
               : symbol;
}

// The table as data, in slot order (risk_methods[s].slot == s).
inline constexpr risk_method risk_methods[RISK_METHOD_COUNT] = {RISK_METHODS(RISK_METHOD_DESC)};

// Every row has its slot: RISK_METHOD_COUNT is the number of rows, and row s is slot s.
#define RISK_COUNT_ROW(...) +1
// Each row expands to +1, so the expression reads 0 +1 +1 ... and comes to the number of rows. A
// shorter table would otherwise still compile, with its last array rows silently zeroed (slot 0,
// null name). This assertion stops the build unless the table has exactly RISK_METHOD_COUNT rows,
// which is 156.
static_assert((0 RISK_METHODS(RISK_COUNT_ROW)) == RISK_METHOD_COUNT,
              "RISK_METHOD_COUNT must be the number of rows of RISK_METHODS");
// Runs at compile time for the static_assert below. It walks every row of the constexpr array and
// reports false at the first row whose slot literal differs from its position, so a skipped,
// repeated or swapped number in the table is caught.
constexpr bool risk_slots_in_order() {
    // The bound is RISK_METHOD_COUNT, which the assertion above has already tied to the row count,
    // so every row is checked and none is read past the end.
    for (int s = 0; s < RISK_METHOD_COUNT; ++s)
        if (risk_methods[s].slot != s) return false;
    // Reached only when every row s carries slot s.
    return true;
}
// Together with the count check, this guarantees that risk_methods[s].slot == s for s from 0 to
// 155. The client's indexing by slot relies on this, as do the forms header's table sizes, which
// are counted from RISK_METHOD_COUNT.
static_assert(risk_slots_in_order(), "the rows of RISK_METHODS must be numbered 0, 1, 2, ... in order");
