/* Grammar of the SELECT language; the actions build the parse tree. */

%code top {
// The stack never grows, so the generated code's exhaustion label stays unused.
#pragma GCC diagnostic ignored "-Wunused-label"
}

%code requires {
#include "dbservices/parserselect.h"
}

%code {
#include <QString>

// No error recovery; a full stack raises instead of growing.
#define YYINITDEPTH (ov::TSelectParser::kStackSize + 1)
#define YYMAXDEPTH YYINITDEPTH
#define yyoverflow(...) ov::TSelectParser::Error(QStringLiteral("yyparse stack overflow"))

namespace {

using Value = ov::TParserBaseObject*;

ov::TParserObjectList* NewList(ov::TSelectParser& parser, Value first) {
  auto* list = parser.Owner().New<ov::TParserObjectList>();
  list->Add(first);
  return list;
}

Value Append(Value list, Value item) {
  static_cast<ov::TParserObjectList*>(list)->Add(item);
  return list;
}

Value AppendAll(Value list, Value other) {
  static_cast<ov::TParserObjectList*>(list)->AddFrom(static_cast<ov::TParserObjectList*>(other));
  return list;
}

Value Item(ov::TSelectParser& parser, Value value, Value alias) {
  return parser.Owner().New<ov::TSelectItem>(value, alias);
}

Value Table(ov::TSelectParser& parser, Value selectExpr, Value tableName, Value correlationName, Value columnList,
            Value procParamList) {
  return NewList(parser, parser.Owner().New<ov::TTablePrimary>(parser.UserData(), selectExpr, tableName,
                                                               correlationName, columnList, procParamList));
}

}  // namespace

static int ovsel_lex(Value* value, ov::TSelectParser& parser) {
  const int token = parser.Lexer()->Execute();
  *value = parser.TokenValue();
  return token < 0 ? 0 : token;
}

static void ovsel_error(ov::TSelectParser&, const char* message) {
  ov::TSelectParser::Error(QString::fromLatin1(message));
}

#define NEW(Class, ...) parser.Owner().New<ov::Class>(__VA_ARGS__)
}

%define api.pure full
%define api.prefix {ovsel_}
%define api.value.type {ov::TParserBaseObject*}
%parse-param {ov::TSelectParser& parser}
%lex-param {ov::TSelectParser& parser}

%token KW_ABS 257
%token KW_ACOS 258
%token KW_ALL 259
%token KW_ALTER 260
%token KW_AND 261
%token KW_AS 262
%token KW_ASC 263
%token KW_ASCII_CHAR 264
%token KW_ASCII_VAL 265
%token KW_ASIN 266
%token KW_ATAN 267
%token KW_ATAN2 268
%token KW_AVG 269
%token KW_BETWEEN 270
%token KW_BIGINT 271
%token KW_BIN_AND 272
%token KW_BIN_OR 273
%token KW_BIN_SHL 274
%token KW_BIN_SHR 275
%token KW_BIN_XOR 276
%token KW_BIT_LENGTH 277
%token KW_BLOB 278
%token KW_BOTH 279
%token KW_BY 280
%token KW_CASE 281
%token KW_CAST 282
%token KW_CEIL 283
%token KW_CHAR 284
%token KW_CHAR_LENGTH 285
%token KW_CHARACTER 286
%token KW_CHARACTER_LENGTH 287
%token KW_COALESCE 288
%token KW_COLLATE 289
%token KW_COLUMN 290
%token KW_CONCATENATE 291
%token KW_CONTAINING 292
%token KW_COS 293
%token KW_COSH 294
%token KW_COT 295
%token KW_COUNT 296
%token KW_CROSS 297
%token KW_CURRENT_CONNECTION 298
%token KW_CURRENT_DATE 299
%token KW_CURRENT_ROLE 300
%token KW_CURRENT_TIME 301
%token KW_CURRENT_TIMESTAMP 302
%token KW_CURRENT_TRANSACTION 303
%token KW_CURRENT_USER 304
%token KW_DATE 305
%token KW_DATEADD 306
%token KW_DATEDIFF 307
%token KW_DAY 308
%token KW_DB_KEY 309
%token KW_DEC 310
%token KW_DECIMAL 311
%token KW_DECODE 312
%token KW_DELETING 313
%token KW_DESC 314
%token KW_DISTINCT 315
%token KW_DOUBLE 316
%token KW_ELSE 317
%token KW_END 318
%token KW_ESCAPE 319
%token KW_EXISTS 320
%token KW_EXP 321
%token KW_EXTRACT 322
%token KW_FIRST 323
%token KW_FLOAT 324
%token KW_FLOOR 325
%token KW_FOR 326
%token KW_FROM 327
%token KW_FULL 328
%token KW_GDSCODE 329
%token KW_GEN_ID 330
%token KW_GEN_UUID 331
%token KW_GROUP 332
%token KW_HASH 333
%token KW_HAVING 334
%token KW_HOUR 335
%token KW_IIF 336
%token KW_IN 337
%token KW_INDEX 338
%token KW_INNER 339
%token KW_INSERTING 340
%token KW_INT 341
%token KW_INTEGER 342
%token KW_IS 343
%token KW_JOIN 344
%token KW_LAST 345
%token KW_LEADING 346
%token KW_LEFT 347
%token KW_LIKE 348
%token KW_LIST 349
%token KW_LN 350
%token KW_LOCK 351
%token KW_LOG 352
%token KW_LOG10 353
%token KW_LONG 354
%token KW_LOWER 355
%token KW_LPAD 356
%token KW_MAX 357
%token KW_MAXVALUE 358
%token KW_MERGE 359
%token KW_MILLISECOND 360
%token KW_MIN 361
%token KW_MINUTE 362
%token KW_MINVALUE 363
%token KW_MOD 364
%token KW_MONTH 365
%token KW_NATIONAL 366
%token KW_NATURAL 367
%token KW_NCHAR 368
%token KW_NEXT 369
%token KW_NOT 370
%token KW_NULL 371
%token KW_NULLIF 372
%token KW_NULLS 373
%token KW_NUMERIC 374
%token KW_OCTET_LENGTH 375
%token KW_OF 376
%token KW_ON 377
%token KW_OR 378
%token KW_ORDER 379
%token KW_OUTER 380
%token KW_OVERLAY 381
%token KW_PI 382
%token KW_PLACING 383
%token KW_PLAN 384
%token KW_POSITION 385
%token KW_POWER 386
%token KW_PRECISION 387
%token KW_RAND 388
%token KW_REAL 389
%token KW_RECURSIVE 390
%token KW_REPLACE 391
%token KW_REVERSE 392
%token KW_RIGHT 393
%token KW_ROUND 394
%token KW_ROW_COUNT 395
%token KW_ROWS 396
%token KW_RPAD 397
%token KW_SECOND 398
%token KW_SEGMENT 399
%token KW_SELECT 400
%token KW_SET 401
%token KW_SIGN 402
%token KW_SIN 403
%token KW_SINGULAR 404
%token KW_SINH 405
%token KW_SIZE 406
%token KW_SKIP 407
%token KW_SMALLINT 408
%token KW_SORT 409
%token KW_SQLCODE 410
%token KW_SQRT 411
%token KW_STARTING 412
%token KW_SUB_TYPE 413
%token KW_SUBSTRING 414
%token KW_SUM 415
%token KW_TAN 416
%token KW_TANH 417
%token KW_THEN 418
%token KW_TIME 419
%token KW_TIMESTAMP 420
%token KW_TO 421
%token KW_TRAILING 422
%token KW_TRIM 423
%token KW_TRUNC 424
%token KW_TYPE 425
%token KW_UNION 426
%token KW_UPDATING 427
%token KW_UPPER 428
%token KW_USER 429
%token KW_USING 430
%token KW_UPDATE 431
%token KW_VALUE 432
%token KW_VARCHAR 433
%token KW_VARYING 434
%token KW_WEEK 435
%token KW_WEEKDAY 436
%token KW_WHEN 437
%token KW_WHERE 438
%token KW_WITH 439
%token KW_YEAR 440
%token KW_YEARDAY 441
%token KW_EQL 442 KW_NEQ 443 KW_GTR 444 KW_LSS 445 KW_GEQ 446 KW_LEQ 447 KW_NOT_GTR 448 KW_NOT_LSS 449
%token KW_IDENTIFIER 450 KW_UNSIGNED_INTEGER 451 KW_UNSIGNED_NUMBER 452 KW_INTRODUCER 453 KW_STRING 454
%token KW_VARIABLE 455

%left KW_OR
%left KW_AND
%precedence KW_NOT
%left '+' '-' KW_CONCATENATE
%left '*' '/'
%precedence KW_COLLATE
%precedence UNARY

%expect 0
%start statement

%%

/* Statement and query expressions */

/* Optional clauses at the end of a rule are alternatives of the rule, so that a statement
   without them reduces no empty rule for them. */
statement: select_body { parser.SetResult(static_cast<ov::TSelectExpr*>($1)); }
  | select_body statement_end { parser.SetResult(static_cast<ov::TSelectExpr*>($1)); } ;
statement_end: for_update opt_with_lock opt_semicolon | with_lock opt_semicolon | ';' ;
opt_semicolon: %empty | ';' ;
for_update: KW_FOR KW_UPDATE | KW_FOR KW_UPDATE KW_OF column_list ;
opt_with_lock: %empty | with_lock ;
with_lock: KW_WITH KW_LOCK ;

select_body: opt_with_clause query_term { $$ = NEW(TSelectExpr, $1, $2); }
  | opt_with_clause query_term order_and_rows { $$ = NEW(TSelectExpr, $1, $2); } ;
order_and_rows: KW_ORDER KW_BY order_items opt_rows | rows ;

opt_with_clause: %empty { $$ = nullptr; } | with_clause ;
with_clause: KW_WITH opt_recursive with_items { $$ = $3; } ;
opt_recursive: %empty | KW_RECURSIVE ;
with_items: with_item { $$ = NewList(parser, $1); } | with_items ',' with_item { $$ = Append($1, $3); } ;
with_item: KW_IDENTIFIER opt_derived_column_list KW_AS '(' select_body ')' { $$ = NEW(TWithItem, $1, $2, $5); } ;
opt_derived_column_list: %empty { $$ = nullptr; } | derived_column_list ;
derived_column_list: '(' derived_columns ')' { $$ = $2; } ;
derived_columns: KW_IDENTIFIER { $$ = NewList(parser, NEW(TSelectItem, nullptr, $1)); }
  | derived_columns ',' KW_IDENTIFIER { $$ = Append($1, NEW(TSelectItem, nullptr, $3)); } ;

query_term: query_spec | query_term KW_UNION opt_all_distinct query_spec { $$ = $1; } ;
query_spec: KW_SELECT opt_first opt_skip opt_all_distinct select_list KW_FROM from_list { $$ = NEW(TQuerySpec, $5, $7); }
  | KW_SELECT opt_first opt_skip opt_all_distinct select_list KW_FROM from_list query_clauses
    { $$ = NEW(TQuerySpec, $5, $7); } ;
query_clauses: KW_WHERE search_condition | KW_WHERE search_condition group_clauses | group_clauses ;
group_clauses: KW_GROUP KW_BY value_list opt_having opt_plan | KW_HAVING search_condition opt_plan
  | KW_PLAN plan_expression ;
opt_first: %empty | KW_FIRST limit ;
opt_skip: %empty | KW_SKIP limit ;
limit: KW_UNSIGNED_INTEGER | '(' value ')' | '?' ;
opt_all_distinct: %empty | KW_ALL | KW_DISTINCT ;
select_list: select_items | '*' { $$ = nullptr; } ;
select_items: value { $$ = NewList(parser, Item(parser, $1, nullptr)); }
  | value KW_IDENTIFIER { $$ = NewList(parser, Item(parser, $1, $2)); }
  | value KW_AS KW_IDENTIFIER { $$ = NewList(parser, Item(parser, $1, $3)); }
  | select_items ',' value { $$ = Append($1, Item(parser, $3, nullptr)); }
  | select_items ',' value KW_IDENTIFIER { $$ = Append($1, Item(parser, $3, $4)); }
  | select_items ',' value KW_AS KW_IDENTIFIER { $$ = Append($1, Item(parser, $3, $5)); } ;
opt_having: %empty | KW_HAVING search_condition ;
opt_plan: %empty | KW_PLAN plan_expression ;
order_items: order_item | order_items ',' order_item ;
order_item: value opt_asc_desc opt_nulls ;
opt_asc_desc: %empty | KW_ASC | KW_DESC ;
opt_nulls: %empty | KW_NULLS KW_FIRST | KW_NULLS KW_LAST ;
opt_rows: %empty | rows ;
rows: KW_ROWS value | KW_ROWS value KW_TO value ;
column_list: KW_IDENTIFIER | column_list ',' KW_IDENTIFIER ;

/* FROM clause */

from_list: table_reference | from_list ',' table_reference { $$ = AppendAll($1, $3); } ;
table_reference: joined_table | table_primary ;
table_primary: KW_IDENTIFIER opt_correlation { $$ = Table(parser, nullptr, $1, $2, nullptr, nullptr); }
  | KW_IDENTIFIER '(' value_list ')' opt_correlation { $$ = Table(parser, nullptr, $1, $5, nullptr, $3); }
  | derived_table
  | '(' joined_table ')' { $$ = $2; } ;
opt_correlation: %empty { $$ = nullptr; } | KW_IDENTIFIER | KW_AS KW_IDENTIFIER { $$ = $2; } ;
derived_table: '(' select_body ')' opt_as opt_name opt_derived_column_list
               { $$ = Table(parser, $2, nullptr, $5, $6, nullptr); } ;
opt_as: %empty | KW_AS ;
opt_name: %empty { $$ = nullptr; } | KW_IDENTIFIER ;
joined_table: table_reference KW_CROSS KW_JOIN table_primary { $$ = AppendAll($1, $4); }
  | table_reference KW_NATURAL opt_join_type KW_JOIN table_primary { $$ = AppendAll($1, $5); }
  | table_reference opt_join_type KW_JOIN table_reference join_condition { $$ = AppendAll($1, $4); } ;
join_condition: KW_ON search_condition | KW_USING '(' column_list ')' ;
opt_join_type: %empty | KW_INNER | KW_LEFT opt_outer | KW_RIGHT opt_outer | KW_FULL opt_outer ;
opt_outer: %empty | KW_OUTER ;
plan_expression: opt_plan_type '(' plan_items ')' ;
opt_plan_type: %empty | KW_JOIN | KW_SORT KW_MERGE | KW_MERGE | KW_SORT ;
plan_items: plan_item | plan_items ',' plan_item ;
plan_item: plan_names plan_access | plan_expression ;
plan_names: KW_IDENTIFIER | plan_names KW_IDENTIFIER ;
plan_access: KW_NATURAL
  | KW_INDEX '(' column_list ')'
  | KW_ORDER KW_IDENTIFIER
  | KW_ORDER KW_IDENTIFIER KW_INDEX '(' column_list ')' ;

/* Values */

value: KW_IDENTIFIER { $$ = NEW(TColumnName, nullptr, $1); }
  | KW_IDENTIFIER '.' KW_IDENTIFIER { $$ = NEW(TColumnName, $1, $3); }
  | KW_IDENTIFIER '.' '*' { $$ = NEW(TColumnName, $1, nullptr); }
  | variable
  | '-' value %prec UNARY { $$ = $2; }
  | '+' value %prec UNARY { $$ = $2; }
  | '(' value ')' { $$ = $2; }
  | '(' select_body ')' { $$ = $2; }
  | array_element { $$ = nullptr; }
  | function { $$ = nullptr; }
  | KW_UNSIGNED_INTEGER { $$ = nullptr; }
  | KW_UNSIGNED_NUMBER { $$ = nullptr; }
  | KW_STRING { $$ = nullptr; }
  | KW_INTRODUCER KW_STRING { $$ = nullptr; }
  | KW_DATE KW_STRING { $$ = nullptr; }
  | KW_TIME KW_STRING { $$ = nullptr; }
  | KW_TIMESTAMP KW_STRING { $$ = nullptr; }
  | parameter { $$ = nullptr; }
  | cast_expression { $$ = nullptr; }
  | case_expression { $$ = nullptr; }
  | next_value_expression { $$ = nullptr; }
  | udf { $$ = nullptr; }
  | value '+' value { $$ = nullptr; }
  | value KW_CONCATENATE value { $$ = nullptr; }
  | value KW_COLLATE KW_IDENTIFIER { $$ = nullptr; }
  | value '-' value { $$ = nullptr; }
  | value '*' value { $$ = nullptr; }
  | value '/' value { $$ = nullptr; }
  | current_user { $$ = nullptr; }
  | KW_CURRENT_ROLE { $$ = nullptr; }
  | internal_info { $$ = nullptr; }
  | KW_DB_KEY { $$ = nullptr; }
  | KW_IDENTIFIER '.' KW_DB_KEY { $$ = nullptr; }
  | KW_VALUE { $$ = nullptr; }
  | datetime_value_expression { $$ = nullptr; }
  | KW_NULL { $$ = nullptr; } ;
column_name: KW_IDENTIFIER | KW_IDENTIFIER '.' KW_IDENTIFIER | KW_IDENTIFIER '.' '*' ;
variable: KW_VARIABLE { $$ = NEW(TVariable, $1); } ;
array_element: column_name '[' value_list ']' ;
value_list: value { $$ = NewList(parser, $1); } | value_list ',' value { $$ = Append($1, $3); } ;
opt_value_list: %empty | value_list ;
sql_string: KW_STRING | KW_INTRODUCER KW_STRING ;
parameter: '?' ;
current_user: KW_USER | KW_CURRENT_USER ;
internal_info: KW_CURRENT_CONNECTION | KW_CURRENT_TRANSACTION | KW_GDSCODE | KW_SQLCODE | KW_ROW_COUNT ;
datetime_value_expression: KW_CURRENT_DATE | KW_CURRENT_TIME opt_precision | KW_CURRENT_TIMESTAMP opt_precision ;
opt_precision: %empty | '(' KW_UNSIGNED_INTEGER ')' ;
udf: KW_IDENTIFIER '(' opt_value_list ')' ;
next_value_expression: KW_NEXT KW_VALUE KW_FOR KW_IDENTIFIER | KW_GEN_ID '(' KW_IDENTIFIER ',' value ')' ;

function: aggregate_function
  | KW_EXTRACT '(' timestamp_part KW_FROM value ')'
  | KW_BIT_LENGTH '(' value ')'
  | KW_CHAR_LENGTH '(' value ')'
  | KW_CHARACTER_LENGTH '(' value ')'
  | KW_OCTET_LENGTH '(' value ')'
  | KW_SUBSTRING '(' value KW_FROM value ')'
  | KW_SUBSTRING '(' value KW_FROM value KW_FOR value ')'
  | KW_TRIM '(' trim_side value KW_FROM value ')'
  | KW_TRIM '(' trim_side KW_FROM value ')'
  | KW_TRIM '(' value KW_FROM value ')'
  | KW_TRIM '(' value ')'
  | KW_UPPER '(' value ')'
  | KW_LOWER '(' value ')'
  | builtin_function_name '(' opt_value_list ')'
  | KW_DATEADD '(' value timestamp_part KW_TO value ')'
  | KW_DATEADD '(' timestamp_part ',' value ',' value ')'
  | KW_DATEDIFF '(' timestamp_part KW_FROM value KW_TO value ')'
  | KW_DATEDIFF '(' timestamp_part ',' value ',' value ')'
  | KW_OVERLAY '(' value KW_PLACING value KW_FROM value ')'
  | KW_OVERLAY '(' value KW_PLACING value KW_FROM value KW_FOR value ')'
  | KW_POSITION '(' value KW_IN value ')' ;
trim_side: KW_BOTH | KW_TRAILING | KW_LEADING ;
aggregate_function: KW_COUNT '(' '*' ')'
  | KW_COUNT '(' opt_all_distinct value ')'
  | aggregate_name '(' opt_all_distinct value ')'
  | KW_LIST '(' opt_all_distinct value ')'
  | KW_LIST '(' opt_all_distinct value ',' list_delimiter ')' ;
aggregate_name: KW_SUM | KW_AVG | KW_MIN | KW_MAX ;
list_delimiter: sql_string | parameter | variable ;
builtin_function_name: KW_ABS | KW_ACOS | KW_ASCII_CHAR | KW_ASCII_VAL | KW_ASIN | KW_ATAN | KW_ATAN2 | KW_BIN_AND
  | KW_BIN_OR | KW_BIN_SHL | KW_BIN_SHR | KW_BIN_XOR | KW_CEIL | KW_COS | KW_COSH | KW_COT | KW_EXP | KW_FLOOR
  | KW_GEN_UUID | KW_HASH | KW_LEFT | KW_LN | KW_LOG | KW_LOG10 | KW_LPAD | KW_MAXVALUE | KW_MINVALUE | KW_MOD
  | KW_PI | KW_POWER | KW_RAND | KW_REPLACE | KW_REVERSE | KW_RIGHT | KW_ROUND | KW_RPAD | KW_SIGN | KW_SIN
  | KW_SINH | KW_SQRT | KW_TAN | KW_TANH | KW_TRUNC ;
timestamp_part: KW_YEAR | KW_MONTH | KW_DAY | KW_HOUR | KW_MINUTE | KW_SECOND | KW_MILLISECOND | KW_WEEK
  | KW_WEEKDAY | KW_YEARDAY ;
cast_expression: KW_CAST '(' value KW_AS data_type ')'
  | KW_CAST '(' value KW_AS KW_TYPE KW_OF KW_IDENTIFIER ')'
  | KW_CAST '(' value KW_AS KW_IDENTIFIER ')' ;
case_expression: KW_NULLIF '(' value ',' value ')'
  | KW_IIF '(' search_condition ',' value ',' value ')'
  | KW_COALESCE '(' value ',' value_list ')'
  | KW_DECODE '(' value ',' decode_pairs ')'
  | KW_DECODE '(' value ',' decode_pairs ',' value ')'
  | KW_CASE value simple_whens opt_else KW_END
  | KW_CASE searched_whens opt_else KW_END ;
decode_pairs: value ',' value | decode_pairs ',' value ',' value ;
simple_whens: KW_WHEN value KW_THEN value | simple_whens KW_WHEN value KW_THEN value ;
searched_whens: KW_WHEN search_condition KW_THEN value | searched_whens KW_WHEN search_condition KW_THEN value ;
opt_else: %empty | KW_ELSE value ;

/* Data types (inside CAST) */

data_type: simple_type
  | array_base_type '[' dimensions ']'
  | char_type '[' dimensions ']' opt_charset ;
dimensions: dimension | dimensions ',' dimension ;
dimension: signed_integer | signed_integer ':' signed_integer ;
signed_integer: KW_UNSIGNED_INTEGER | '-' KW_UNSIGNED_INTEGER ;
array_base_type: national_char_type | numeric_type | float_type | KW_BIGINT | KW_INTEGER | KW_INT | KW_SMALLINT
  | KW_DATE | KW_TIME | KW_TIMESTAMP ;
simple_type: array_base_type | char_type opt_charset | blob_type ;
opt_charset: %empty | KW_CHARACTER KW_SET KW_IDENTIFIER ;
national_char_type: national_char | national_char '(' KW_UNSIGNED_INTEGER ')'
  | national_char KW_VARYING '(' KW_UNSIGNED_INTEGER ')' ;
national_char: KW_NCHAR | KW_NATIONAL KW_CHARACTER | KW_NATIONAL KW_CHAR ;
char_type: char_word | char_word '(' KW_UNSIGNED_INTEGER ')'
  | KW_VARCHAR '(' KW_UNSIGNED_INTEGER ')'
  | KW_CHARACTER KW_VARYING '(' KW_UNSIGNED_INTEGER ')'
  | KW_CHAR KW_VARYING '(' KW_UNSIGNED_INTEGER ')' ;
char_word: KW_CHARACTER | KW_CHAR ;
numeric_type: numeric_word | numeric_word '(' signed_integer ')' | numeric_word '(' signed_integer ',' signed_integer ')' ;
numeric_word: KW_NUMERIC | KW_DECIMAL | KW_DEC ;
float_type: KW_FLOAT opt_float_precision | KW_LONG KW_FLOAT opt_float_precision | KW_REAL | KW_DOUBLE KW_PRECISION ;
opt_float_precision: %empty | '(' KW_UNSIGNED_INTEGER ')' ;
blob_type: KW_BLOB opt_blob_subtype opt_blob_segment opt_charset
  | KW_BLOB '(' KW_UNSIGNED_INTEGER ')'
  | KW_BLOB '(' KW_UNSIGNED_INTEGER ',' signed_integer ')'
  | KW_BLOB '(' ',' signed_integer ')' ;
opt_blob_subtype: %empty | KW_SUB_TYPE signed_integer | KW_SUB_TYPE KW_IDENTIFIER ;
opt_blob_segment: %empty | KW_SEGMENT KW_SIZE KW_UNSIGNED_INTEGER ;

/* Conditions */

search_condition: value KW_EQL value
  | value KW_LSS value
  | value KW_GTR value
  | value KW_GEQ value
  | value KW_LEQ value
  | value KW_NOT_GTR value
  | value KW_NOT_LSS value
  | value KW_NEQ value
  | predicate
  | search_condition KW_OR search_condition
  | search_condition KW_AND search_condition
  | KW_NOT search_condition ;
predicate: distinct_predicate | between_predicate | like_predicate | in_predicate
  | null_predicate | quantified_predicate | exists_predicate | containing_predicate | starting_predicate
  | singular_predicate | trigger_action_predicate | '(' search_condition ')' ;
comparison_operator: KW_EQL | KW_LSS | KW_GTR | KW_GEQ | KW_LEQ | KW_NOT_GTR | KW_NOT_LSS | KW_NEQ ;
distinct_predicate: value KW_IS KW_DISTINCT KW_FROM value | value KW_IS KW_NOT KW_DISTINCT KW_FROM value ;
between_predicate: value opt_not KW_BETWEEN value KW_AND value ;
like_predicate: value opt_not KW_LIKE value | value opt_not KW_LIKE value KW_ESCAPE value ;
in_predicate: value opt_not KW_IN '(' select_body ')' | value opt_not KW_IN '(' value_list ')' ;
null_predicate: value KW_IS KW_NULL | value KW_IS KW_NOT KW_NULL ;
quantified_predicate: value comparison_operator KW_ALL '(' select_body ')' ;
exists_predicate: KW_EXISTS '(' select_body ')' ;
containing_predicate: value opt_not KW_CONTAINING value ;
starting_predicate: value opt_not KW_STARTING value | value opt_not KW_STARTING KW_WITH value ;
singular_predicate: KW_SINGULAR '(' select_body ')' ;
trigger_action_predicate: KW_INSERTING | KW_UPDATING | KW_DELETING ;
opt_not: %empty | KW_NOT ;

%%

namespace ov {

int ParseSelectGrammar(TSelectParser& parser) { return ovsel_parse(parser); }

}  // namespace ov

static_assert(KW_SELECT == 400 && KW_FROM == 327 && KW_YEARDAY == 441);
static_assert(int(KW_CONCATENATE) == int(ov::KW_CONCATENATE) && int(KW_EQL) == int(ov::KW_EQL) &&
              int(KW_VARIABLE) == int(ov::KW_VARIABLE));
