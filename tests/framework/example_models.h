// A small example application for the model and admin tests: categories,
// items (every column type, a clean rule), tags that go with their item and
// notes whose item reference is emptied. Categories protect their items.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "db/database.h"
#include "framework/model_record.h"
#include "framework/model_registry.h"

namespace tarvelo::testing {

// Plain record; category_model binds each field to a column through a member pointer.
struct Category {
  std::int64_t id = 0;
  std::string name;
  bool is_active = true;
};

// One field per item_model column. created_at and updated_at are bound to auto_now_add and
// auto_now datetime columns.
struct Item {
  std::int64_t id = 0;
  std::string name;
  std::string kind = "good";
  support::Decimal price;
  support::Decimal quantity;
  std::int64_t category = 0;
  // Optional members pair with columns declared null().blank() and with NULL-able table columns.
  std::optional<std::chrono::year_month_day> available_from;
  std::optional<std::chrono::sys_seconds> checked_at;
  std::string notes;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
};

struct Tag {
  std::int64_t id = 0;
  std::int64_t item = 0;
  std::string label;
};

struct Note {
  std::int64_t id = 0;
  // Optional because the column is nullable and uses OnDelete::SetNull.
  std::optional<std::int64_t> item;
  std::string text;
};

using framework::Column;
using framework::OnDelete;

// The function-local static builds and registers the model on the first call only. Later calls
// return the same object without registering again.
inline const framework::Model<Category>& category_model() {
  static const framework::Model<Category> model = [] {
    framework::Model<Category> m("shop", "category", &Category::id);
    m.verbose_name("kategorija", "kategorijas").ordering({"name"});
    m.column(Column::text("name").label("Nosaukums").max_length(100), &Category::name);
    m.column(Column::boolean("is_active").label("Aktīva").default_value(true),
             &Category::is_active);
    m.display([](const Category& c) { return c.name; });
    framework::register_model(m);
    return m;
  }();
  return model;
}

inline const framework::Model<Item>& item_model() {
  static const framework::Model<Item> model = [] {
    framework::Model<Item> m("shop", "item", &Item::id);
    m.verbose_name("prece", "preces").ordering({"name"});
    m.column(Column::text("name").label("Nosaukums").max_length(50), &Item::name);
    m.column(Column::text("kind")
                 .label("Veids")
                 .choices({{"good", "Prece"}, {"service", "Pakalpojums"}})
                 .default_value("good"),
             &Item::kind);
    // The table stores price and quantity as INTEGER columns, with 2 and 3 decimal places declared
    // here.
    m.column(Column::decimal("price", 2).label("Cena").max_digits(12), &Item::price);
    m.column(Column::decimal("quantity", 3)
                 .label("Daudzums")
                 .default_value(support::Decimal::from_int(1)),
             &Item::quantity);
    // Protect keeps a category from being deleted while items point at it. The table column is
    // category_id.
    m.column(
        Column::foreign_key("category", "shop_category", OnDelete::Protect).label("Kategorija"),
        &Item::category);
    m.column(Column::date("available_from").label("Pieejama no").null().blank(),
             &Item::available_from);
    m.column(Column::datetime("checked_at").label("Pārbaudīta").null().blank(), &Item::checked_at);
    m.column(
        Column::text("notes").label("Piezīmes").blank().widget(framework::TextWidget::Multiline),
        &Item::notes);
    m.column(Column::boolean("is_active").label("Aktīva").default_value(true), &Item::is_active);
    m.column(Column::datetime("created_at").label("Izveidota").auto_now_add(), &Item::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunota").auto_now(), &Item::updated_at);
    m.display([](const Item& i) { return i.name; });
    // Runs on a mutable item. The name "lowercase me" is rewritten to upper case. A negative price
    // is reported on price. A service whose quantity is neither 0 nor 1 gets a non-field error
    // under the empty name: quantity 2 fails, while 0 and 1 pass.
    m.clean([](Item& item, framework::ValidationErrors& errors) {
      item.name = item.name == "lowercase me" ? "LOWERCASE ME" : item.name;
      if (item.price.is_negative()) errors.add("price", "Cena nedrīkst būt negatīva.");
      if (item.kind == "service" && !item.quantity.is_zero() &&
          item.quantity != support::Decimal::from_int(1))
        errors.add("", "Pakalpojumam daudzums ir 1.");
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

inline const framework::Model<Tag>& tag_model() {
  static const framework::Model<Tag> model = [] {
    framework::Model<Tag> m("shop", "tag", &Tag::id);
    m.verbose_name("birka", "birkas");
    // Cascade: deleting an item also deletes its tags.
    m.column(Column::foreign_key("item", "shop_item", OnDelete::Cascade).label("Prece"),
             &Tag::item);
    m.column(Column::text("label").label("Birka").max_length(30), &Tag::label);
    m.display([](const Tag& t) { return t.label; });
    framework::register_model(m);
    return m;
  }();
  return model;
}

inline const framework::Model<Note>& note_model() {
  static const framework::Model<Note> model = [] {
    framework::Model<Note> m("shop", "note", &Note::id);
    m.verbose_name("piezīme", "piezīmes");
    // SetNull: deleting an item leaves the note with an empty item, which is why the column is
    // null().blank().
    m.column(
        Column::foreign_key("item", "shop_item", OnDelete::SetNull).label("Prece").null().blank(),
        &Note::item);
    m.column(Column::text("text").label("Teksts"), &Note::text);
    framework::register_model(m);
    return m;
  }();
  return model;
}

// Creates the example tables on this thread's database and registers the models.
inline void create_example_tables() {
  // Foreign-key columns carry an _id suffix, and decimal columns are INTEGER. Each test's fresh
  // database needs this script again.
  db::connection().execute_script(R"sql(
CREATE TABLE shop_category (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE shop_item (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  price INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  category_id INTEGER NOT NULL REFERENCES shop_category (id),
  available_from TEXT NULL,
  checked_at TEXT NULL,
  notes TEXT NOT NULL,
  is_active INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE shop_tag (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id INTEGER NOT NULL REFERENCES shop_item (id),
  label TEXT NOT NULL
);
CREATE TABLE shop_note (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id INTEGER NULL REFERENCES shop_item (id),
  text TEXT NOT NULL
);
)sql");
  // Calling the accessors forces each static to initialise and so registers each model, at most
  // once per process.
  category_model();
  item_model();
  tag_model();
  note_model();
}

}  // namespace tarvelo::testing
