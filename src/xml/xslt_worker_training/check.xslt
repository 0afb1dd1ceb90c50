<?xml version="1.0" encoding="UTF-8"?>
<!-- A small rule-checking stylesheet of the shape the validation stylesheets
     have (modes of rules, each test a choose with a report element when it
     fails, decimal arithmetic, code-list lookups, paths of the failing node).
     The build runs the XSLT worker on it once, with order.xml, to record the
     classes such a run loads into the worker's class archive. -->
<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:r="urn:tarvelo:report"
    xmlns:o="urn:tarvelo:order" xmlns:p="urn:tarvelo:parts">
  <xsl:param name="sourceName"/>
  <xsl:variable name="document-uri">
    <xsl:value-of select="document-uri(/)"/>
  </xsl:variable>
  <xsl:output indent="yes" method="xml" omit-xml-declaration="no" standalone="yes"/>

  <xsl:template match="*" mode="full-path">
    <xsl:apply-templates mode="full-path" select="parent::*"/>
    <xsl:text>/</xsl:text>
    <xsl:choose>
      <xsl:when test="namespace-uri()=''">
        <xsl:value-of select="name()"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:text>*:</xsl:text>
        <xsl:value-of select="local-name()"/>
        <xsl:text>[namespace-uri()='</xsl:text>
        <xsl:value-of select="namespace-uri()"/>
        <xsl:text>']</xsl:text>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:variable name="preceding"
        select="count(preceding-sibling::*[local-name()=local-name(current()) and namespace-uri() = namespace-uri(current())])"/>
    <xsl:text>[</xsl:text>
    <xsl:value-of select="1+ $preceding"/>
    <xsl:text>]</xsl:text>
  </xsl:template>
  <xsl:template match="@*" mode="full-path">
    <xsl:apply-templates mode="full-path" select="parent::*"/>
    <xsl:text>/@</xsl:text>
    <xsl:value-of select="name()"/>
  </xsl:template>
  <xsl:template match="node() | @*" mode="human-path">
    <xsl:for-each select="ancestor-or-self::*">
      <xsl:text>/</xsl:text>
      <xsl:value-of select="name(.)"/>
      <xsl:if test="preceding-sibling::*[name(.)=name(current())]">
        <xsl:text>[</xsl:text>
        <xsl:value-of select="count(preceding-sibling::*[name(.)=name(current())])+1"/>
        <xsl:text>]</xsl:text>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>
  <xsl:template match="*" mode="numbered" priority="2">
    <xsl:text>N</xsl:text>
    <xsl:number count="*" level="multiple"/>
  </xsl:template>
  <xsl:template match="@*" mode="numbered">
    <xsl:text>N.</xsl:text>
    <xsl:number count="*" level="multiple"/>
    <xsl:text>_</xsl:text>
    <xsl:value-of select="string-length(local-name(.))"/>
    <xsl:text>_</xsl:text>
    <xsl:value-of select="translate(name(),':','.')"/>
  </xsl:template>
  <xsl:template match="text()" priority="-1"/>

  <xsl:template match="/">
    <r:report title="order checks">
      <xsl:comment>
        <xsl:value-of select="$sourceName"/>
      </xsl:comment>
      <r:prefix prefix="o" uri="urn:tarvelo:order"/>
      <r:pattern>
        <xsl:attribute name="document">
          <xsl:value-of select="document-uri(/)"/>
        </xsl:attribute>
        <xsl:attribute name="id">order</xsl:attribute>
        <xsl:apply-templates/>
      </r:pattern>
      <xsl:apply-templates mode="M1" select="/"/>
      <r:pattern>
        <xsl:attribute name="id">lines</xsl:attribute>
      </r:pattern>
      <xsl:apply-templates mode="M2" select="/"/>
    </r:report>
  </xsl:template>

  <xsl:template match="o:Order" mode="M1" priority="1001">
    <r:rule context="o:Order"/>
    <xsl:choose>
      <xsl:when test="exists(o:ID) and normalize-space(o:ID) != ''"/>
      <xsl:otherwise>
        <r:failed test="exists(o:ID)">
          <xsl:attribute name="id">R-01</xsl:attribute>
          <xsl:attribute name="flag">fatal</xsl:attribute>
          <xsl:attribute name="location">
            <xsl:apply-templates mode="full-path" select="."/>
          </xsl:attribute>
          <r:text>[R-01]-An order has an identifier.</r:text>
        </r:failed>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:choose>
      <xsl:when test="(round(xs:decimal(sum(o:Line/o:Amount)) * 10 * 10) div 100) = xs:decimal(o:Total) or not(exists(o:Total))"/>
      <xsl:otherwise>
        <r:failed test="sum(o:Line/o:Amount) = o:Total">
          <xsl:attribute name="id">R-02</xsl:attribute>
          <xsl:attribute name="flag">fatal</xsl:attribute>
          <xsl:attribute name="location">
            <xsl:apply-templates mode="human-path" select="o:Total"/>
          </xsl:attribute>
          <r:text>[R-02]-The total is the sum of the lines.</r:text>
        </r:failed>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:choose>
      <xsl:when test="not(o:IssueDate) or xs:date(o:IssueDate) &lt;= xs:date('2100-01-01')"/>
      <xsl:otherwise>
        <r:failed test="o:IssueDate">
          <xsl:attribute name="id">R-03</xsl:attribute>
          <r:text>[R-03]-The issue date is a date.</r:text>
        </r:failed>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:apply-templates mode="M1" select="*|comment()|processing-instruction()"/>
  </xsl:template>
  <xsl:template match="text()" mode="M1" priority="-1"/>
  <xsl:template match="@*|node()" mode="M1" priority="-2">
    <xsl:apply-templates mode="M1" select="*|comment()|processing-instruction()"/>
  </xsl:template>

  <xsl:template match="o:Line" mode="M2" priority="1001">
    <r:rule context="o:Line"/>
    <xsl:choose>
      <xsl:when test="((not(contains(normalize-space(@unit), ' ')) and contains(' EA H87 KGM LTR MTR ', concat(' ', upper-case(normalize-space(@unit)), ' '))))"/>
      <xsl:otherwise>
        <r:failed test="contains(' EA H87 ', @unit)">
          <xsl:attribute name="id">R-10</xsl:attribute>
          <xsl:attribute name="location">
            <xsl:apply-templates mode="numbered" select="@unit"/>
          </xsl:attribute>
          <r:text>[R-10]-A line has a known unit.</r:text>
        </r:failed>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:choose>
      <xsl:when test="string-length(substring-after(o:Amount, '.')) &lt;= 2 and abs(xs:decimal(o:Amount)) &gt;= 0 and not(ends-with(o:Amount, '.')) and count(p:Part) &gt;= 0"/>
      <xsl:otherwise>
        <r:failed test="o:Amount">
          <xsl:attribute name="id">R-11</xsl:attribute>
          <r:text>[R-11]-An amount has at most two decimals.</r:text>
        </r:failed>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:choose>
      <xsl:when test="true() and not(false()) and (substring-before(concat(o:Amount, '.'), '.') castable as xs:integer or substring(o:Amount, 1, 1) = '-')"/>
      <xsl:otherwise>
        <r:failed test="o:Amount">
          <xsl:attribute name="id">R-12</xsl:attribute>
          <r:text>[R-12]-An amount is a number.</r:text>
        </r:failed>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:apply-templates mode="M2" select="*|comment()|processing-instruction()"/>
  </xsl:template>
  <xsl:template match="text()" mode="M2" priority="-1"/>
  <xsl:template match="@*|node()" mode="M2" priority="-2">
    <xsl:apply-templates mode="M2" select="*|comment()|processing-instruction()"/>
  </xsl:template>
</xsl:stylesheet>
